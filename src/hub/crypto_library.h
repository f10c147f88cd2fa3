// OpenSSL's digests, opened at their first use rather than linked: only
// fetching a model checks a file's hash, and linking libcrypto costs every
// start of the program its relocations.
#ifndef QB_HUB_CRYPTO_LIBRARY_H_
#define QB_HUB_CRYPTO_LIBRARY_H_

#include <openssl/evp.h>

namespace qb::crypto {

// The library's name as the dynamic loader finds it.
inline constexpr char kLibraryName[] = "libcrypto.so.3";

// Whether the library could be opened with every function below (opened at
// the first call of any of them, once, safe from several threads).
[[nodiscard]] bool available();

// Null when the library cannot be opened.
EVP_MD_CTX* mdCtxNew();
// These are only ever called with a context, so with the library open.
void mdCtxFree(EVP_MD_CTX* context);
const EVP_MD* sha256();
const EVP_MD* sha1();
int digestInit(EVP_MD_CTX* context, const EVP_MD* digest);
int digestUpdate(EVP_MD_CTX* context, const void* data, size_t size);
int digestFinal(EVP_MD_CTX* context, unsigned char* value, unsigned* size);

}  // namespace qb::crypto

#endif  // QB_HUB_CRYPTO_LIBRARY_H_
