#include "cli/fetch_model_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "cli/solve_command.h"
#include "faces/exit_status.h"
#include "hub/model_fetch.h"
#include "terminal/progress_line.h"
#include "terminal/progress_throttle.h"

namespace qb {

namespace {

std::string megabytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

// "model.safetensors [#########...........]  45%  158.7 of 352.8 MB", one
// line redrawn in place for each file.
class ProgressBar final : public FetchProgress {
 public:
  explicit ProgressBar(std::ostream& err) : line_(err) {}

  void started(std::string_view file, int64_t done, int64_t size) override {
    line_.begin(std::string(file) + " ");
    start_ = std::chrono::steady_clock::now();
    throttle_ = ProgressThrottle();
    if (done > 0) draw(done, size);  // a broken download taken up again
  }
  void advanced(int64_t done, int64_t size) override {
    if (throttle_.due(std::chrono::steady_clock::now() - start_)) draw(done, size);
  }
  void finished(std::string_view) override {
    if (!line_.shown()) return;
    line_.begin("");
    line_.clear();
  }

 private:
  void draw(int64_t done, int64_t size) {
    if (size <= 0) {
      line_.show(megabytes(done) + " MB");
      return;
    }
    constexpr int64_t kWidth = 30;
    const int64_t filled = std::clamp<int64_t>(done * kWidth / size, 0, kWidth);
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "] %3d%%  ", static_cast<int>(done * 100 / size));
    std::string bar = "[";
    bar.append(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    bar += numbers;
    bar += megabytes(done);
    bar += " of ";
    bar += megabytes(size);
    bar += " MB";
    line_.show(bar);
  }

  ProgressLine line_;
  ProgressThrottle throttle_;
  std::chrono::steady_clock::time_point start_;
};

class Silent final : public FetchProgress {
 public:
  void started(std::string_view, int64_t, int64_t) override {}
  void advanced(int64_t, int64_t) override {}
  void finished(std::string_view) override {}
};

}  // namespace

int runFetchModel(const FetchModelCommand& command, const HubSettings& settings, std::ostream& out,
                  std::ostream& err, bool errorIsTerminal) {
  ProgressBar bar(err);
  Silent silent;
  FetchProgress& progress =
      errorIsTerminal && settings.progressBars ? static_cast<FetchProgress&>(bar) : silent;
  FetchedModel fetched;
  if (const Status s = fetchModel(settings, command.name, progress, &fetched); !s.ok()) {
    err << kProgramPrefix << s.message() << '\n';
    return kExitTrouble;
  }
  if (!fetched.notice.empty()) err << kProgramPrefix << fetched.notice << '\n';
  out << fetched.folder.string() << '\n';
  return kExitFound;
}

}  // namespace qb
