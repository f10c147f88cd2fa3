// Whether a fetched file is the one the hub meant: the hub names each file
// by a hash of it, the SHA-256 of the bytes for files kept in Git LFS (the
// weights), git's SHA-1 of the blob for the others.
#ifndef QB_HUB_FILE_HASH_H_
#define QB_HUB_FILE_HASH_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace qb {

enum class EtagKind { kSha256, kGitSha1, kOther };

// What kind of hash an ETag (quotes and W/ already taken off) is: 64 or 40
// lower-case hex digits.
[[nodiscard]] EtagKind etagKind(std::string_view etag);

// The file's hash of that kind, in lower-case hex; "" when it cannot be
// read. REQUIRES: kind is not kOther.
[[nodiscard]] std::string fileHash(const std::filesystem::path& path, EtagKind kind);

// Whether the file's bytes have the hash `etag` names. An ETag that is no
// hash of a kind above says nothing, and matches.
[[nodiscard]] bool matchesEtag(const std::filesystem::path& path, std::string_view etag);

}  // namespace qb

#endif  // QB_HUB_FILE_HASH_H_
