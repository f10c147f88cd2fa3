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

// The library's message without its own tag ("[json.exception.parse_error.
// 101] "), which tells the user nothing; what is left names the place and
// the fault.
std::string untagged(const json::exception& e) {
  std::string what = e.what();
  const size_t tagEnd = what.find("] ");
  if (what.starts_with("[json.exception") && tagEnd != std::string::npos) what.erase(0, tagEnd + 2);
  return what;
}

// The body as a JSON object, into *object, or why it is not one.
Status parseObject(std::string_view body, json* object) {
  json value;
  // The field being read, to name it when its value cannot be held (a
  // number past the range of a double, say).
  std::string field;
  try {
    value = json::parse(body, [&field](int depth, json::parse_event_t event, json& parsed) {
      if (event == json::parse_event_t::key && depth == 1) field = parsed.get<std::string>();
      return true;
    });
  } catch (const json::parse_error& e) {
    return Status::InvalidArgument("malformed JSON: " + untagged(e));
  } catch (const json::exception& e) {
    return Status::InvalidArgument(
        (field.empty() ? std::string("malformed JSON") : "\"" + field + "\"") + ": " + untagged(e));
  }
  if (!value.is_object()) return Status::InvalidArgument("the body must be a JSON object");
  *object = std::move(value);
  return {};
}

// Checks a cryptogram or sentence: not empty, not too long.
void checkText(const std::string& text, const char* what, Fields& fields) {
  if (!fields.ok()) return;
  const std::string problem = textProblem(text, what, kMaxTextCharacters);
  if (!problem.empty()) fields.fail(problem);
}

constexpr SolveFieldNames kFieldNames{"\"top\"",   "\"order\"",     "\"skip\"",
                                      "\"known\"", "\"timeLimit\"", "\"wordBreaks\""};

}  // namespace

Status parseSolveRequest(std::string_view body, SolveRequest* checked) {
  json object;
  if (Status parsed = parseObject(body, &object); !parsed.ok()) return parsed;
  Fields fields(object, {"cryptogram", "top", "skip", "known", "timeLimit", "wordBreaks"});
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
  fields.text("wordBreaks", false, &solve.wordBreaks);
  fields.noOthers();
  if (!fields.ok()) return Status::InvalidArgument(fields.error());
  if (Status options = checkSolveFields(solve, kWebLimits, kFieldNames, &request.options);
      !options.ok()) {
    return options;
  }
  *checked = std::move(request);
  return {};
}

Status parseEncryptRequest(std::string_view body, EncryptRequest* checked) {
  json object;
  if (Status parsed = parseObject(body, &object); !parsed.ok()) return parsed;
  Fields fields(object, {"text", "seed"});
  EncryptRequest request;
  fields.text("text", true, &request.text);
  checkText(request.text, "text", fields);
  fields.whole("seed", 0, UINT64_MAX, &request.seed);
  fields.noOthers();
  if (!fields.ok()) return Status::InvalidArgument(fields.error());
  *checked = std::move(request);
  return {};
}

}  // namespace qb
