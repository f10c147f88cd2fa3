// A small Hugging Face hub on loopback for the downloader's tests: the
// /resolve/ addresses of a few repositories, answered as the real hub
// answers them (ETag and X-Repo-Commit; files in LFS redirected to a store
// with X-Linked-Etag and X-Linked-Size), with ranges, and with the faults
// a test asks for.
#ifndef QB_TESTS_FAKE_HUB_H_
#define QB_TESTS_FAKE_HUB_H_

#include <httplib.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qb::testing {

class FakeHub {
 public:
  static constexpr const char* kCommit = "0123456789abcdef0123456789abcdef01234567";

  struct File {
    File(std::string bytes = "", bool inLfs = false) : content(std::move(bytes)), lfs(inLfs) {}
    std::string content;
    bool lfs;             // kept in LFS: its ETag is the SHA-256, else git's SHA-1
    std::string etag;     // "" for the right one
    size_t cutAfter = 0;  // when not 0, the first download ends after so many bytes
  };

  FakeHub();  // listening on 127.0.0.1, on a port of its own
  ~FakeHub();
  FakeHub(const FakeHub&) = delete;
  FakeHub& operator=(const FakeHub&) = delete;

  // The weights of addModel's model.
  [[nodiscard]] static std::string tinyWeights();
  // A repository ("ORG/NAME") with the files of a small GPT-2 model, or with `files`.
  void addModel(const std::string& repo);
  void addRepo(const std::string& repo, std::map<std::string, File> files);
  // The repository answers only requests with this token.
  void requireToken(const std::string& repo, const std::string& token);

  [[nodiscard]] std::string endpoint() const;  // http://127.0.0.1:PORT
  [[nodiscard]] int port() const { return port_; }
  // Downloads asked for so far (not counting the questions about files),
  // and each one's Range header ("" without).
  [[nodiscard]] std::vector<std::string> downloads() const;
  [[nodiscard]] int requests() const;

  [[nodiscard]] static std::string sha256(const std::string& bytes);
  [[nodiscard]] static std::string gitSha1(const std::string& bytes);
  // The ETag the hub gives `file`.
  [[nodiscard]] static std::string etagOf(const File& file);

 private:
  void resolve(const httplib::Request& request, httplib::Response& response);
  void store(const httplib::Request& request, httplib::Response& response);

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::map<std::string, File>> repos_;
  std::map<std::string, std::string> tokens_;
  std::vector<std::string> downloads_;
  int requests_ = 0;
};

}  // namespace qb::testing

#endif  // QB_TESTS_FAKE_HUB_H_
