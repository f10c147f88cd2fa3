#include "server/requests.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

namespace qb {

namespace {

using nlohmann::json;

// Reads the fields of one request object in turn; the first problem met is
// kept, and later reads do nothing.
class Fields {
 public:
  Fields(const json& object, std::set<std::string> known)
      : object_(object), known_(std::move(known)) {}

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

  // A field left out or null keeps *value as it is, unless it is required.
  void text(const char* name, bool required, std::string* value) {
    const json* field = find(name, required);
    if (!field) return;
    if (!field->is_string()) return fail(quoted(name) + " must be a string");
    *value = field->get<std::string>();
  }

  void whole(const char* name, uint64_t low, uint64_t high, std::optional<uint64_t>* value) {
    const json* field = find(name, false);
    if (!field) return;
    if (!field->is_number_unsigned() || field->get<uint64_t>() < low ||
        field->get<uint64_t>() > high) {
      return fail(quoted(name) + " must be a whole number from " + std::to_string(low) + " to " +
                  std::to_string(high));
    }
    *value = field->get<uint64_t>();
  }

  // A field of any other kind than a number is read as NaN, which the
  // request's check refuses.
  void number(const char* name, std::optional<double>* value) {
    const json* field = find(name, false);
    if (!field) return;
    *value = field->is_number() ? field->get<double>() : std::nan("");
  }

  // Fails on the first field that is not one of the known names.
  void noOthers() {
    if (!ok()) return;
    for (const auto& [name, value] : object_.items()) {
      if (!known_.contains(name)) return fail("unknown field " + quoted(name));
    }
  }

  void fail(std::string message) {
    if (ok()) error_ = std::move(message);
  }

 private:
  static std::string quoted(std::string_view name) {
    std::string text(1, '"');
    text.append(name).push_back('"');
    return text;
  }

  const json* find(const char* name, bool required) {
    if (!ok()) return nullptr;
    const auto it = object_.find(name);
    if (it == object_.end() || it->is_null()) {
      if (required) fail("missing field " + quoted(name));
      return nullptr;
    }
    return &*it;
  }

  const json& object_;
  const std::set<std::string> known_;
  std::string error_;
};

// The body as a JSON object, or why it is not one.
std::optional<json> parseObject(std::string_view body, std::string* error) {
  json value;
  try {
    value = json::parse(body);
  } catch (const json::parse_error& e) {
    // The library's message names the place and the fault; its own tag
    // ("[json.exception.parse_error.101] ") tells the user nothing.
    std::string what = e.what();
    const size_t tagEnd = what.find("] ");
    if (what.starts_with("[json.exception") && tagEnd != std::string::npos) {
      what.erase(0, tagEnd + 2);
    }
    *error = "malformed JSON: " + what;
    return std::nullopt;
  }
  if (!value.is_object()) {
    *error = "the body must be a JSON object";
    return std::nullopt;
  }
  return value;
}

// Checks a cryptogram or sentence: not empty, not too long.
void checkText(const std::string& text, const char* what, Fields& fields) {
  if (!fields.ok()) return;
  const std::string problem = textProblem(text, what, kMaxTextCharacters);
  if (!problem.empty()) fields.fail(problem);
}

constexpr SolveFieldNames kFieldNames{"\"top\"", "\"order\"", "\"skip\"", "\"known\"",
                                      "\"timeLimit\""};

}  // namespace

Checked<SolveRequest> parseSolveRequest(std::string_view body) {
  Checked<SolveRequest> checked;
  const std::optional<json> object = parseObject(body, &checked.error);
  if (!object) return checked;
  Fields fields(*object, {"cryptogram", "top", "skip", "known", "timeLimit"});
  SolveRequest request;
  fields.text("cryptogram", true, &request.cryptogram);
  checkText(request.cryptogram, "cryptogram", fields);
  SolveFields solve;
  fields.number("top", &solve.top);
  fields.number("skip", &solve.skipPercent);
  std::string known;
  fields.text("known", false, &known);
  solve.known.push_back(known);
  fields.number("timeLimit", &solve.timeLimitSeconds);
  fields.noOthers();
  if (!fields.ok()) {
    checked.error = fields.error();
    return checked;
  }
  CheckedOptions options = checkSolveFields(solve, kWebLimits, kFieldNames);
  if (!options.options) {
    checked.error = std::move(options.error);
    return checked;
  }
  request.options = std::move(*options.options);
  checked.request = std::move(request);
  return checked;
}

Checked<EncryptRequest> parseEncryptRequest(std::string_view body) {
  Checked<EncryptRequest> checked;
  const std::optional<json> object = parseObject(body, &checked.error);
  if (!object) return checked;
  Fields fields(*object, {"text", "seed"});
  EncryptRequest request;
  fields.text("text", true, &request.text);
  checkText(request.text, "text", fields);
  fields.whole("seed", 0, UINT64_MAX, &request.seed);
  fields.noOthers();
  if (!fields.ok()) {
    checked.error = fields.error();
    return checked;
  }
  checked.request = std::move(request);
  return checked;
}

}  // namespace qb
