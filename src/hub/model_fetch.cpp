#include "hub/model_fetch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

#include "hub/file_hash.h"
#include "hub/hub_http.h"

namespace fs = std::filesystem;

namespace qb {

namespace {

// The lock the hub's client takes on a blob while it fetches it, so that
// two fetches of one file never write it at once.
class BlobLock {
 public:
  explicit BlobLock(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~BlobLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  BlobLock(const BlobLock&) = delete;
  BlobLock& operator=(const BlobLock&) = delete;
  [[nodiscard]] bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A name beside `path` that no other fetch uses, in this process or another.
fs::path besides(const fs::path& path) {
  static std::atomic<unsigned> count{0};
  return path.string() + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(++count);
}

// Writes `text` to `path` whole or not at all.
bool writeWhole(const fs::path& path, const std::string& text) {
  const fs::path temporary = besides(path);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  return !error;
}

// One model's fetch, file by file.
class Fetch {
 public:
  Fetch(const HubSettings& settings, std::string_view name, FetchProgress& progress)
      : settings_(settings),
        name_(name),
        repo_(repoFolder(settings.cacheDir, name)),
        progress_(progress),
        connection_(settings) {}

  Status run(FetchedModel* fetched) {
    for (const ModelFile& file : kModelFiles) {
      const std::string problem = fetchFile(file);
      if (unreachable_) return fromCache(problem, fetched);
      if (!problem.empty()) return Status::IoError(problem);
    }
    std::error_code error;
    fs::create_directories(repo_ / "refs", error);
    if (error || !writeWhole(repo_ / "refs" / "main", commit_)) {
      return Status::IoError("cannot write in the cache " + settings_.cacheDir.string());
    }
    const fs::path snapshot = repo_ / "snapshots" / commit_;
    if (!holdsWholeModel(snapshot)) {
      return Status::Corruption(name_ +
                                " has no tokenizer on the hub (vocab.json and merges.txt, or "
                                "tokenizer.json)");
    }
    fetched->folder = snapshot;
    return {};
  }

 private:
  std::string url(const char* file) const {
    return settings_.endpoint + "/" + name_ + "/resolve/main/" + file;
  }

  // The hub could not be reached at all: the cache's copy, if whole, as
  // the hub's client falls back on it.
  Status fromCache(const std::string& problem, FetchedModel* fetched) const {
    if (!findCachedModel(settings_, name_, &fetched->folder).ok()) {
      return Status::Unavailable(problem);
    }
    fetched->notice = problem + "; the copy in the cache is used";
    return {};
  }

  // "" when the file is in place or the model has none such and needs none.
  std::string fetchFile(const ModelFile& file) {
    const FileAnswer answer = connection_.askAboutFile(url(file.name));
    const std::string where = name_ + "/" + file.name;
    switch (answer.kind) {
      case FileAnswer::Kind::kUnreachable:
        unreachable_ = commit_.empty();
        return "cannot reach " + settings_.endpoint + ": " + answer.error;
      case FileAnswer::Kind::kRefused:
        return answer.statusCode == 404
                   ? "the hub " + settings_.endpoint + " has no model " + name_
                   : name_ + " is closed to " +
                         (settings_.token.empty() ? "anyone without a token (HF_TOKEN)"
                                                  : std::string("this token")) +
                         " (HTTP " + std::to_string(answer.statusCode) + ")";
      case FileAnswer::Kind::kFailed:
        return "the hub answered " + answer.error + " for " + where;
      case FileAnswer::Kind::kNoSuchFile:
        if (file.required) return name_ + " has no " + file.name + " on the hub";
        noteMissing(answer.commit, file.name);
        return "";
      case FileAnswer::Kind::kFound:
        break;
    }
    if (std::string problem = answerProblem(answer); !problem.empty()) {
      return where + ": " + problem + "; is " + settings_.endpoint + " a Hugging Face hub?";
    }
    if (commit_.empty()) commit_ = answer.commit;
    if (answer.commit != commit_) return name_ + " changed on the hub during the fetch; try again";
    const fs::path blob = repo_ / "blobs" / answer.etag;
    std::error_code error;
    if (!fs::is_regular_file(blob, error)) {
      if (std::string problem = fetchBlob(file.name, answer, blob); !problem.empty()) {
        return where + ": " + problem;
      }
    }
    return link(file.name, answer.etag)
               ? ""
               : "cannot write in the cache " + settings_.cacheDir.string();
  }

  std::string fetchBlob(const char* name, const FileAnswer& answer, const fs::path& blob) {
    std::error_code error;
    fs::create_directories(blob.parent_path(), error);
    const fs::path lockFolder = settings_.cacheDir / ".locks" / repo_.filename();
    const BlobLock lock(lockFolder / (answer.etag + ".lock"));
    if (!lock.held()) return "cannot lock " + (lockFolder / answer.etag).string();
    if (fs::is_regular_file(blob, error)) return "";  // another fetch put it there meanwhile
    const fs::path incomplete = blob.string() + ".incomplete";
    const std::unique_ptr<std::FILE, CloseFile> out(std::fopen(incomplete.c_str(), "ab"));
    if (!out) return "cannot write " + incomplete.string();
    int64_t have = static_cast<int64_t>(fs::file_size(incomplete, error));
    if (error || (answer.size >= 0 && have > answer.size)) {
      if (ftruncate(fileno(out.get()), 0) != 0) return "cannot write " + incomplete.string();
      have = 0;
    }
    if (answer.size < 0 || have < answer.size) {
      progress_.started(name, have, answer.size);
      const Status download = connection_.downloadFrom(
          url(name), out.get(), have,
          [this](int64_t done, int64_t total) { progress_.advanced(done, total); });
      progress_.finished(name);
      if (!download.ok()) return download.message();
    }
    const int64_t got = static_cast<int64_t>(fs::file_size(incomplete, error));
    if (answer.size >= 0 && got != answer.size) {
      return "got " + std::to_string(got) + " bytes of " + std::to_string(answer.size);
    }
    if (!matchesEtag(incomplete, answer.etag)) {
      // Bytes that are not the file's are no start for a next try.
      fs::remove(incomplete, error);
      return "what came does not match the hub's hash " + answer.etag + "; try again";
    }
    fs::rename(incomplete, blob, error);
    return error ? "cannot write " + blob.string() : "";
  }

  // The snapshot's link to the blob, as the hub's client makes it.
  bool link(const char* file, const std::string& etag) const {
    const fs::path pointer = repo_ / "snapshots" / commit_ / file;
    std::error_code error;
    fs::create_directories(pointer.parent_path(), error);
    // Put in place in one step, so that a fetch beside this one never
    // finds the link missing.
    const fs::path temporary = besides(pointer);
    fs::remove(temporary, error);
    fs::create_symlink(fs::path("..") / ".." / "blobs" / etag, temporary, error);
    if (!error) fs::rename(temporary, pointer, error);
    return !error;
  }

  // The hub's client keeps an empty file for each file it found missing, so
  // that it need not ask again offline.
  void noteMissing(const std::string& commit, const char* file) const {
    if (!isCommitId(commit)) return;
    const fs::path note = repo_ / ".no_exist" / commit / file;
    std::error_code error;
    fs::create_directories(note.parent_path(), error);
    if (!error) std::ofstream{note};
  }

  const HubSettings& settings_;
  const std::string name_;
  const fs::path repo_;
  FetchProgress& progress_;
  HubConnection connection_;
  std::string commit_;
  bool unreachable_ = false;
};

}  // namespace

Status fetchModel(const HubSettings& settings, std::string_view name, FetchProgress& progress,
                  FetchedModel* fetched) {
  *fetched = {};
  if (std::string problem = modelNameProblem(name); !problem.empty()) {
    return Status::InvalidArgument(problem);
  }
  if (settings.offline) {
    const Status cached = findCachedModel(settings, name, &fetched->folder);
    return cached.ok() ? cached
                       : Status::NotFound("offline (HF_HUB_OFFLINE), and " + cached.message());
  }
  Status s = Fetch(settings, name, progress).run(fetched);
  if (!s.ok()) *fetched = {};
  return s;
}

}  // namespace qb
