#include "hub/crypto_library.h"

#include <dlfcn.h>

#include "hub/library_symbol.h"

namespace qb::crypto {

namespace {

struct Library {
  void* handle = nullptr;
  EVP_MD_CTX* (*mdCtxNew)() = nullptr;
  void (*mdCtxFree)(EVP_MD_CTX*) = nullptr;
  const EVP_MD* (*sha256)() = nullptr;
  const EVP_MD* (*sha1)() = nullptr;
  int (*digestInit)(EVP_MD_CTX*, const EVP_MD*, ENGINE*) = nullptr;
  int (*digestUpdate)(EVP_MD_CTX*, const void*, size_t) = nullptr;
  int (*digestFinal)(EVP_MD_CTX*, unsigned char*, unsigned*) = nullptr;
};

// The library with every function found, or none (handle null).
const Library& library() {
  static const Library lib = [] {
    Library l;
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return l;
    const bool all = findSymbol(handle, "EVP_MD_CTX_new", &l.mdCtxNew) &&
                     findSymbol(handle, "EVP_MD_CTX_free", &l.mdCtxFree) &&
                     findSymbol(handle, "EVP_sha256", &l.sha256) &&
                     findSymbol(handle, "EVP_sha1", &l.sha1) &&
                     findSymbol(handle, "EVP_DigestInit_ex", &l.digestInit) &&
                     findSymbol(handle, "EVP_DigestUpdate", &l.digestUpdate) &&
                     findSymbol(handle, "EVP_DigestFinal_ex", &l.digestFinal);
    if (!all) {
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

EVP_MD_CTX* mdCtxNew() { return available() ? library().mdCtxNew() : nullptr; }
void mdCtxFree(EVP_MD_CTX* context) { library().mdCtxFree(context); }
const EVP_MD* sha256() { return library().sha256(); }
const EVP_MD* sha1() { return library().sha1(); }
int digestInit(EVP_MD_CTX* context, const EVP_MD* digest) {
  return library().digestInit(context, digest, nullptr);
}
int digestUpdate(EVP_MD_CTX* context, const void* data, size_t size) {
  return library().digestUpdate(context, data, size);
}
int digestFinal(EVP_MD_CTX* context, unsigned char* value, unsigned* size) {
  return library().digestFinal(context, value, size);
}

}  // namespace qb::crypto
