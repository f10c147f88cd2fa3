// What the hub's answer about a file says, read from the response's status
// and headers. The hub names what a fetch writes (blobs/ETAG,
// snapshots/COMMIT), so nothing it sends is taken for a name before it is
// checked.
#ifndef QB_HUB_HUB_ANSWER_H_
#define QB_HUB_HUB_ANSWER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qb {

// The headers of one response that matter here, as sent.
struct ResponseHeaders {
  std::string etag, linkedEtag, commit, linkedSize, contentLength, location;
  // Takes one header line ("Name: value\r\n"); a status line ("HTTP/...")
  // starts a new response and forgets what came before it.
  void take(std::string_view line);
};

struct FileAnswer {
  enum class Kind {
    kFound,        // etag, commit and size say what to fetch
    kNoSuchFile,   // the repository is there, the file is not
    kRefused,      // the repository is missing or closed to us (statusCode says which)
    kUnreachable,  // no answer at all: no connection, a timeout
    kFailed,       // any other answer
  };
  Kind kind = Kind::kFailed;
  long statusCode = 0;
  std::string etag;    // X-Linked-Etag, else ETag, without quotes or W/
  std::string commit;  // X-Repo-Commit
  int64_t size = -1;   // X-Linked-Size, else Content-Length; -1 unknown
  std::string error;   // for kUnreachable and kFailed
};

// The answer a response with this status and these headers gives, as the
// hub's client reads it: a redirect counts as found, its headers telling of
// the file it leads to.
[[nodiscard]] FileAnswer answerFrom(long statusCode, const ResponseHeaders& headers);

// Why a found file's answer cannot be fetched by ("" when it can): a commit
// that is not 40 hex digits, or an ETag that is no plain file name.
[[nodiscard]] std::string answerProblem(const FileAnswer& answer);

// Whether `commit` is 40 lower-case hex digits, as git names commits.
[[nodiscard]] bool isCommitId(std::string_view commit);

}  // namespace qb

#endif  // QB_HUB_HUB_ANSWER_H_
