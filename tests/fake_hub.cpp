#include "tests/fake_hub.h"

#include <openssl/sha.h>

#include <cstdio>

namespace qb::testing {

namespace {

std::string hex(const unsigned char* bytes, size_t size) {
  std::string text;
  char digits[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    text += digits;
  }
  return text;
}

}  // namespace

FakeHub::FakeHub() {
  server_.Get(R"(/([^/]+/[^/]+)/resolve/main/([^/]+))",
              [this](const httplib::Request& q, httplib::Response& r) { resolve(q, r); });
  server_.Get(R"(/store/([^/]+/[^/]+)/([^/]+))",
              [this](const httplib::Request& q, httplib::Response& r) { store(q, r); });
  port_ = server_.bind_to_any_port("127.0.0.1");
  // The socket listens already; connections wait until the loop takes them.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // A stop before the loop runs would go unseen, and the loop never end.
  while (!server_.is_running()) std::this_thread::yield();
}

FakeHub::~FakeHub() {
  server_.stop();
  thread_.join();
}

std::string FakeHub::tinyWeights() {
  std::string weights;
  for (int i = 0; i < 300000; ++i) weights += static_cast<char>(i * 7 % 251);
  return weights;
}

void FakeHub::addModel(const std::string& repo) {
  addRepo(repo, {{"config.json", {R"({"model_type": "gpt2", "n_layer": 2})"}},
                 {"model.safetensors", {tinyWeights(), true}},
                 {"vocab.json", {R"({"a": 0, "b": 1})"}},
                 {"merges.txt", {"#version: 0.2\na b\n"}}});
}

void FakeHub::addRepo(const std::string& repo, std::map<std::string, File> files) {
  const std::lock_guard lock(mutex_);
  repos_[repo] = std::move(files);
}

void FakeHub::requireToken(const std::string& repo, const std::string& token) {
  const std::lock_guard lock(mutex_);
  tokens_[repo] = token;
}

std::string FakeHub::endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> FakeHub::downloads() const {
  const std::lock_guard lock(mutex_);
  return downloads_;
}

int FakeHub::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

std::string FakeHub::sha256(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return hex(digest, sizeof digest);
}

std::string FakeHub::gitSha1(const std::string& bytes) {
  const std::string blob = "blob " + std::to_string(bytes.size()) + '\0' + bytes;
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), digest);
  return hex(digest, sizeof digest);
}

std::string FakeHub::etagOf(const File& file) {
  if (!file.etag.empty()) return file.etag;
  return file.lfs ? sha256(file.content) : gitSha1(file.content);
}

void FakeHub::resolve(const httplib::Request& request, httplib::Response& response) {
  const std::lock_guard lock(mutex_);
  ++requests_;
  const std::string repo = request.matches[1];
  const std::string name = request.matches[2];
  const auto found = repos_.find(repo);
  const auto token = tokens_.find(repo);
  if (found == repos_.end() ||
      (token != tokens_.end() &&
       request.get_header_value("Authorization") != "Bearer " + token->second)) {
    response.status = found == repos_.end() ? 404 : 401;
    response.set_header("X-Error-Code", "RepoNotFound");
    return;
  }
  response.set_header("X-Repo-Commit", kCommit);
  const auto file = found->second.find(name);
  if (file == found->second.end()) {
    response.status = 404;
    response.set_header("X-Error-Code", "EntryNotFound");
    return;
  }
  const std::string etag = etagOf(file->second);
  if (file->second.lfs) {
    // The hub sends the bytes of LFS files from elsewhere; what it says of
    // them stands in its redirect.
    response.status = 302;
    response.set_header("Location", endpoint() + "/store/" + repo + "/" + name);
    response.set_header("X-Linked-Etag", "\"" + etag + "\"");
    response.set_header("X-Linked-Size", std::to_string(file->second.content.size()));
    response.set_header("ETag", "\"redirect\"");
    return;
  }
  if (request.method == "GET") downloads_.push_back(request.get_header_value("Range"));
  response.set_header("ETag", "\"" + etag + "\"");
  response.set_content(file->second.content, "application/octet-stream");
}

void FakeHub::store(const httplib::Request& request, httplib::Response& response) {
  const std::lock_guard lock(mutex_);
  ++requests_;
  downloads_.push_back(request.get_header_value("Range"));
  File& file = repos_.at(request.matches[1]).at(request.matches[2]);
  const std::string content = file.content;
  const size_t cut = file.cutAfter;
  file.cutAfter = 0;  // the next download gets all of it
  if (cut == 0) {
    response.set_content(content, "application/octet-stream");
    return;
  }
  // Sends bytes up to `cut`, then drops the connection, as a broken
  // network does.
  response.set_content_provider(
      content.size(), "application/octet-stream",
      [content, cut](size_t offset, size_t length, httplib::DataSink& sink) {
        if (offset >= cut) return false;
        const size_t n = std::min(length, cut - offset);
        sink.write(content.data() + offset, n);
        return true;
      });
}

}  // namespace qb::testing
