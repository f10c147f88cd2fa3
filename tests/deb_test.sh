#!/usr/bin/env bash
# The Debian package: made by CPack from a build, it must be named
# quillenbrooke_VERSION_ARCH.deb, hold the program, its man page and its
# bash completion, carry the project's version, and depend on the package of
# every shared library the program links and on the word model's package.
#
#   tests/deb_test.sh BUILD_DIR VERSION
set -euo pipefail

build=$1
version=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps file readelf; do
  command -v "$tool" >/dev/null || fail "$tool is missing (make test installs it)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }

deb=$work/out/quillenbrooke_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(cd "$work/out" && ls ./*.deb 2>/dev/null)"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillenbrooke ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for path in ./usr/bin/quillenbrooke ./usr/share/man/man1/quillenbrooke.1.gz \
  ./usr/share/bash-completion/completions/quillenbrooke \
  ./usr/share/doc/quillenbrooke/SCOWL-COPYRIGHT ./usr/share/doc/quillenbrooke/SUBTLEX-LICENSE; do
  grep -qx -- "$path" <<<"$contents" || fail "$path is not in the package:"$'\n'"$contents"
done

# Depends names packages, one per comma, each maybe with a version.
depends=$(field Depends | tr ',' '\n' | awk '{ print $1 }')
# libcurl4 too: the program opens libcurl at its first use rather than linking it.
wanted=(pocketsphinx-en-us wordnet-base libopenblas0 libcurl4)
# The packages of the shared libraries that the packaged program links
# itself (NEEDED), found where the dynamic loader finds them; sphinxbase's
# must be among them.
dpkg-deb -x "$deb" "$work/root"
program=$work/root/usr/bin/quillenbrooke
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
libraries=$(ldd "$program" | NEEDED=$needed awk '
  BEGIN { n = split(ENVIRON["NEEDED"], list, "\n"); for (i = 1; i <= n; i++) want[list[i]] = 1 }
  $2 == "=>" && ($1 in want) { print $3 }')
grep -q libsphinxbase <<<"$libraries" || fail "the program does not link sphinxbase:"$'\n'"$libraries"
for library in $libraries; do
  owner=$(dpkg -S "$(readlink -f "$library")" 2>/dev/null || dpkg -S "$library") ||
    fail "no package owns $library"
  wanted+=("${owner%%:*}")
done
for package in "${wanted[@]}"; do
  grep -qx -- "$package" <<<"$depends" || fail "Depends lacks $package: $(field Depends)"
done

# What is packaged is this build's program and a man page of its version.
[ "$("$program" --version)" = "quillenbrooke $version" ] ||
  fail "the packaged program says '$("$program" --version)'"
zcat "$work/root/usr/share/man/man1/quillenbrooke.1.gz" | head -1 | grep -qF "\"quillenbrooke $version\"" ||
  fail "the man page's title line does not name version $version"
echo "ok: $(basename "$deb"), Depends: $(field Depends)"
