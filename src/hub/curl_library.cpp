// libcurl, opened at its first use rather than linked: the library and the
// many it pulls in cost every start of the program some milliseconds of
// linking, and only fetching a model calls it. These are the functions the
// hub's connection calls, each handed on to the library's own.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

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

template <typename F>
bool find(void* handle, const char* name, F* f) {
  *f = reinterpret_cast<F>(dlsym(handle, name));
  return *f != nullptr;
}

// The library with every function found, or none (handle null).
const Library& library() {
  static const Library lib = [] {
    Library l;
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return l;
    const bool all = find(handle, "curl_global_init", &l.globalInit) &&
                     find(handle, "curl_easy_init", &l.easyInit) &&
                     find(handle, "curl_easy_cleanup", &l.easyCleanup) &&
                     find(handle, "curl_easy_reset", &l.easyReset) &&
                     find(handle, "curl_easy_perform", &l.easyPerform) &&
                     find(handle, "curl_easy_setopt", &l.easySetopt) &&
                     find(handle, "curl_easy_getinfo", &l.easyGetinfo) &&
                     find(handle, "curl_easy_strerror", &l.easyStrerror) &&
                     find(handle, "curl_slist_append", &l.slistAppend) &&
                     find(handle, "curl_slist_free_all", &l.slistFreeAll);
    if (all) l.handle = handle;
    return l;
  }();
  return lib;
}

}  // namespace

extern "C" {

CURLcode(curl_global_init)(long flags) {
  const Library& l = library();
  return l.handle != nullptr ? l.globalInit(flags) : CURLE_FAILED_INIT;
}

CURL*(curl_easy_init)() {
  const Library& l = library();
  return l.handle != nullptr ? l.easyInit() : nullptr;
}

// Only ever called with a handle, so with the library open.
void(curl_easy_cleanup)(CURL* curl) { library().easyCleanup(curl); }
void(curl_easy_reset)(CURL* curl) { library().easyReset(curl); }
CURLcode(curl_easy_perform)(CURL* curl) { return library().easyPerform(curl); }

// An option's one argument, of the type its number says.
CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
  va_list arguments;
  va_start(arguments, option);
  CURLcode code;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    code = library().easySetopt(curl, option, va_arg(arguments, long));
  } else if (option < CURLOPTTYPE_OFF_T) {
    code = library().easySetopt(curl, option, va_arg(arguments, void*));
  } else {
    code = library().easySetopt(curl, option, va_arg(arguments, curl_off_t));
  }
  va_end(arguments);
  return code;
}

// Every piece of information is written through a pointer.
CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
  va_list arguments;
  va_start(arguments, info);
  const CURLcode code = library().easyGetinfo(curl, info, va_arg(arguments, void*));
  va_end(arguments);
  return code;
}

const char*(curl_easy_strerror)(CURLcode code) {
  const Library& l = library();
  return l.handle != nullptr ? l.easyStrerror(code) : "libcurl (libcurl.so.4) could not be opened";
}

curl_slist*(curl_slist_append)(curl_slist* list, const char* text) {
  const Library& l = library();
  return l.handle != nullptr ? l.slistAppend(list, text) : nullptr;
}

void(curl_slist_free_all)(curl_slist* list) {
  if (list != nullptr) library().slistFreeAll(list);
}

}  // extern "C"
