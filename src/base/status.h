// What an operation that can fail in an expected way returns, in the manner
// of leveldb's Status: ok, or a kind and one line saying what went wrong.
// A value that comes with success is given back through an out-parameter:
//
//   std::unique_ptr<LanguageModel> model;
//   Status s = loadEnglishModel(path, &model);
//   if (!s.ok()) return s;
//
// The message is whole and ready for the user; the faces add only their
// program-name prefix (faces/exit_status.h). Never thrown.
#ifndef QB_BASE_STATUS_H_
#define QB_BASE_STATUS_H_

#include <string>
#include <utility>

namespace qb {

class [[nodiscard]] Status {
 public:
  enum class Code {
    kOk,
    kNotFound,         // a file, folder or model that is not there
    kInvalidArgument,  // what the user asked for cannot be done as asked
    kCorruption,       // data that is there but not in its format
    kIoError,          // the system refused a read, a write or a socket
    kUnavailable,      // a resource that could not be had now (a model, a thread)
  };

  // Success.
  Status() = default;

  static Status NotFound(std::string message) { return {Code::kNotFound, std::move(message)}; }
  static Status InvalidArgument(std::string message) {
    return {Code::kInvalidArgument, std::move(message)};
  }
  static Status Corruption(std::string message) { return {Code::kCorruption, std::move(message)}; }
  static Status IoError(std::string message) { return {Code::kIoError, std::move(message)}; }
  static Status Unavailable(std::string message) {
    return {Code::kUnavailable, std::move(message)};
  }

  [[nodiscard]] bool ok() const { return code_ == Code::kOk; }
  [[nodiscard]] Code code() const { return code_; }
  [[nodiscard]] bool isNotFound() const { return code_ == Code::kNotFound; }
  [[nodiscard]] bool isInvalidArgument() const { return code_ == Code::kInvalidArgument; }
  [[nodiscard]] bool isCorruption() const { return code_ == Code::kCorruption; }
  [[nodiscard]] bool isIoError() const { return code_ == Code::kIoError; }
  [[nodiscard]] bool isUnavailable() const { return code_ == Code::kUnavailable; }

  // One line for the user; empty when ok().
  [[nodiscard]] const std::string& message() const { return message_; }

  // The same kind, with `context` put before the message ("reading X: ...").
  [[nodiscard]] Status withContext(const std::string& context) const {
    if (ok()) return *this;
    return {code_, context + ": " + message_};
  }

 private:
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  Code code_ = Code::kOk;
  std::string message_;
};

}  // namespace qb

#endif  // QB_BASE_STATUS_H_
