// libcurl, opened at its first use rather than linked: the library and the
// many it pulls in cost every start of the program some milliseconds of
// linking, and only fetching a model needs it.
//
// curl_easy_setopt and curl_easy_getinfo take their one argument through
// `...`, whose type the option or the information names; each of them has
// here one function per type, which calls the library's through its pointer
// with exactly one argument of that type, as its documentation asks.
#ifndef QB_HUB_CURL_LIBRARY_H_
#define QB_HUB_CURL_LIBRARY_H_

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace qb::curl {

// The library's name as the dynamic loader finds it.
inline constexpr char kLibraryName[] = "libcurl.so.4";

// Whether the library could be opened with every function below (opened
// at the first call of any of them, once, safe from several threads).
[[nodiscard]] bool available();

// Null when the library cannot be opened; curl_global_init comes first,
// once.
CURL* easyInit();
// These are only ever called with a handle, so with the library open.
void easyCleanup(CURL* curl);
void easyReset(CURL* curl);
CURLcode easyPerform(CURL* curl);

CURLcode setoptLong(CURL* curl, CURLoption option, long value);
CURLcode setoptString(CURL* curl, CURLoption option, const char* value);
CURLcode setoptPointer(CURL* curl, CURLoption option, void* value);
CURLcode setoptList(CURL* curl, CURLoption option, curl_slist* value);
CURLcode setoptWrite(CURL* curl, CURLoption option, curl_write_callback value);
CURLcode setoptProgress(CURL* curl, CURLoption option, curl_xferinfo_callback value);
CURLcode getinfoLong(CURL* curl, CURLINFO info, long* value);

// The text of an error code; says that the library could not be opened
// when it could not.
const char* easyStrerror(CURLcode code);
// Null when the library cannot be opened (as when memory is short).
curl_slist* slistAppend(curl_slist* list, const char* text);
void slistFreeAll(curl_slist* list);

}  // namespace qb::curl

#endif  // QB_HUB_CURL_LIBRARY_H_
