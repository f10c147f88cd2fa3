#include "hub/file_hash.h"

#include <array>
#include <fstream>
#include <memory>
#include <system_error>

#include "hub/crypto_library.h"

namespace qb {

namespace {

bool allHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string hex(const unsigned char* bytes, unsigned size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

EtagKind etagKind(std::string_view etag) {
  if (!allHex(etag)) return EtagKind::kOther;
  if (etag.size() == 64) return EtagKind::kSha256;
  if (etag.size() == 40) return EtagKind::kGitSha1;
  return EtagKind::kOther;
}

std::string fileHash(const std::filesystem::path& path, EtagKind kind) {
  std::ifstream file(path, std::ios::binary);
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (!file || error) return "";
  const std::unique_ptr<EVP_MD_CTX, decltype(&crypto::mdCtxFree)> context(crypto::mdCtxNew(),
                                                                          &crypto::mdCtxFree);
  if (!context) return "";
  const EVP_MD* digest = kind == EtagKind::kSha256 ? crypto::sha256() : crypto::sha1();
  if (crypto::digestInit(context.get(), digest) != 1) return "";
  if (kind == EtagKind::kGitSha1) {
    // git hashes a blob as "blob SIZE\0" and then its bytes.
    const std::string header = "blob " + std::to_string(size) + '\0';
    crypto::digestUpdate(context.get(), header.data(), header.size());
  }
  std::array<char, 1 << 16> buffer;
  uintmax_t read = 0;
  while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0) {
    crypto::digestUpdate(context.get(), buffer.data(), static_cast<size_t>(file.gcount()));
    read += static_cast<uintmax_t>(file.gcount());
  }
  if (read != size) return "";  // the file changed under us
  std::array<unsigned char, EVP_MAX_MD_SIZE> value;
  unsigned length = 0;
  if (crypto::digestFinal(context.get(), value.data(), &length) != 1) return "";
  return hex(value.data(), length);
}

bool matchesEtag(const std::filesystem::path& path, std::string_view etag) {
  const EtagKind kind = etagKind(etag);
  return kind == EtagKind::kOther || fileHash(path, kind) == etag;
}

}  // namespace qb
