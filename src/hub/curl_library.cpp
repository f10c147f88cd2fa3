#include "hub/curl_library.h"

#include <dlfcn.h>

#include <mutex>

#include "hub/library_symbol.h"

namespace qb::curl {

namespace {

struct Library {
  void* handle = nullptr;
  CURLcode (*globalInit)(long) = nullptr;
  CURL* (*easyInit)() = nullptr;
  void (*easyCleanup)(CURL*) = nullptr;
  void (*easyReset)(CURL*) = nullptr;
  CURLcode (*easyPerform)(CURL*) = nullptr;
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  const char* (*easyStrerror)(CURLcode) = nullptr;
  curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
  void (*slistFreeAll)(curl_slist*) = nullptr;
};

// The library with every function found and curl_global_init called, or
// none (handle null).
const Library& library() {
  static const Library lib = [] {
    Library l;
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return l;
    const bool all = findSymbol(handle, "curl_global_init", &l.globalInit) &&
                     findSymbol(handle, "curl_easy_init", &l.easyInit) &&
                     findSymbol(handle, "curl_easy_cleanup", &l.easyCleanup) &&
                     findSymbol(handle, "curl_easy_reset", &l.easyReset) &&
                     findSymbol(handle, "curl_easy_perform", &l.easyPerform) &&
                     findSymbol(handle, "curl_easy_setopt", &l.easySetopt) &&
                     findSymbol(handle, "curl_easy_getinfo", &l.easyGetinfo) &&
                     findSymbol(handle, "curl_easy_strerror", &l.easyStrerror) &&
                     findSymbol(handle, "curl_slist_append", &l.slistAppend) &&
                     findSymbol(handle, "curl_slist_free_all", &l.slistFreeAll);
    if (!all || l.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      dlclose(handle);
      return Library{};
    }
    l.handle = handle;
    return l;
  }();
  return lib;
}

}  // namespace

bool available() { return library().handle != nullptr; }

CURL* easyInit() { return available() ? library().easyInit() : nullptr; }

void easyCleanup(CURL* curl) { library().easyCleanup(curl); }
void easyReset(CURL* curl) { library().easyReset(curl); }
CURLcode easyPerform(CURL* curl) { return library().easyPerform(curl); }

CURLcode setoptLong(CURL* curl, CURLoption option, long value) {
  return library().easySetopt(curl, option, value);
}
CURLcode setoptString(CURL* curl, CURLoption option, const char* value) {
  // The library reads a char*, and never writes through it but for
  // CURLOPT_ERRORBUFFER, whose buffer is the caller's own.
  return library().easySetopt(curl, option, const_cast<char*>(value));
}
CURLcode setoptPointer(CURL* curl, CURLoption option, void* value) {
  return library().easySetopt(curl, option, value);
}
CURLcode setoptList(CURL* curl, CURLoption option, curl_slist* value) {
  return library().easySetopt(curl, option, value);
}
CURLcode setoptWrite(CURL* curl, CURLoption option, curl_write_callback value) {
  return library().easySetopt(curl, option, value);
}
CURLcode setoptProgress(CURL* curl, CURLoption option, curl_xferinfo_callback value) {
  return library().easySetopt(curl, option, value);
}
CURLcode getinfoLong(CURL* curl, CURLINFO info, long* value) {
  return library().easyGetinfo(curl, info, value);
}

const char* easyStrerror(CURLcode code) {
  return available() ? library().easyStrerror(code) : "libcurl (libcurl.so.4) could not be opened";
}

curl_slist* slistAppend(curl_slist* list, const char* text) {
  return available() ? library().slistAppend(list, text) : nullptr;
}

void slistFreeAll(curl_slist* list) {
  if (list != nullptr) library().slistFreeAll(list);
}

}  // namespace qb::curl
