# `make deb`: a Debian package made by CPack from the install rules, named
# quillenbrooke_VERSION_ARCH.deb. The version is the project's.
#
# Depends: dpkg-shlibdeps names the package of every shared library the
# program links (sphinxbase's, the C++ runtime's); the word model is data
# that no linker sees, so its package is named here, and OpenBLAS is loaded
# only when a sentence model needs it, so no linker sees it either.

set(QB_PACKAGE_MAINTAINER "Quillenbrooke developers <quillenbrooke@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillenbrooke)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QB_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "pocketsphinx-en-us, wordnet-base, libopenblas0, libcurl4 | libcurl4t64")
# oneDNN's matrix product, loaded where it is installed, makes the sentence
# model faster; OpenBLAS's serves without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdnnl2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "solve cryptograms made with a simple substitution cipher")
# The summary comes first in the package's description, then this.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Finds every substitution key under which the words of a cryptogram are
English words, leaving a set share of them unmatched for names and rare
words, and ranks the decodings with an English language model. It works
as an interactive console, as a command-line tool for batches (plain or
JSON lines) and as a local web page with a JSON API.")

include(CPack)
