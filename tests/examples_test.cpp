// Every example of README.md and of the man page, run as a reader would run
// it, its output compared with what the page shows, so that no example can
// go stale.
//
// An example is a line starting with "$ " in a ```sh block of the README, or
// in a .nf block of the man page's EXAMPLES (its roff escapes undone); it
// goes on over lines that end with '\' or '|', and what follows it up to a
// "#" comment or the next example is its output, but for blank lines at
// its end. A line "..."
// stands for any lines, "..." within a line for any text; times are left
// out of the comparison, and so is the port of a server, which the test
// chooses. The examples of a page run in its order, in one folder, so that
// a file one of them makes is there for the next. The README's console
// session is run too: the line after each prompt is what the user typed.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "tests/process.h"
#include "tests/test_support.h"

namespace qb::testing {
namespace {

struct Example {
  std::string command;
  std::vector<std::string> output;
  size_t line = 0;  // in its page, for messages
};

std::vector<std::string> pageLines(const std::string& name) {
  std::ifstream in(std::string(QB_SOURCE_DIR) + "/" + name);
  EXPECT_TRUE(in) << "no " << name;
  std::stringstream text;
  text << in.rdbuf();
  return textLines(text.str());
}

bool continues(const std::string& line) { return line.ends_with("\\") || line.ends_with("|"); }

// The examples among `block`, whose first line is line `first` of its page.
std::vector<Example> examplesIn(const std::vector<std::string>& block, size_t first) {
  std::vector<Example> examples;
  for (size_t i = 0; i < block.size();) {
    if (!block[i].starts_with("$ ")) {
      ++i;
      continue;
    }
    Example example;
    example.line = first + i;
    example.command = block[i].substr(2);
    while (continues(block[i]) && i + 1 < block.size()) example.command += "\n" + block[++i];
    for (++i; i < block.size() && !block[i].starts_with("$ ") && !block[i].starts_with("#"); ++i) {
      example.output.push_back(block[i]);
    }
    while (!example.output.empty() && example.output.back().empty()) example.output.pop_back();
    examples.push_back(std::move(example));
  }
  return examples;
}

// The README's ```sh blocks.
std::vector<Example> readmeExamples() {
  const std::vector<std::string> page = pageLines("README.md");
  std::vector<Example> examples;
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] != "```sh") continue;
    std::vector<std::string> block;
    const size_t first = i + 2;
    for (++i; i < page.size() && page[i] != "```"; ++i) block.push_back(page[i]);
    for (Example& e : examplesIn(block, first)) examples.push_back(std::move(e));
  }
  return examples;
}

// Roff's escapes in the man page's examples, undone.
std::string unescaped(std::string line) {
  const std::pair<std::string, std::string> escapes[] = {{"\\-", "-"}, {"\\&", ""}, {"\\e", "\\"}};
  for (const auto& [from, to] : escapes) {
    for (size_t at = 0; (at = line.find(from, at)) != std::string::npos; at += to.size()) {
      line.replace(at, from.size(), to);
    }
  }
  return line;
}

// The .nf blocks of the man page's EXAMPLES section.
std::vector<Example> manExamples() {
  const std::vector<std::string> page = pageLines("man/quillenbrooke.1.in");
  std::vector<Example> examples;
  bool inExamples = false;
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i].starts_with(".SH")) inExamples = page[i] == ".SH EXAMPLES";
    if (!inExamples || page[i] != ".nf") continue;
    std::vector<std::string> block;
    const size_t first = i + 2;
    for (++i; i < page.size() && page[i] != ".fi"; ++i) {
      if (!page[i].starts_with(".")) block.push_back(unescaped(page[i]));
    }
    for (Example& e : examplesIn(block, first)) examples.push_back(std::move(e));
  }
  return examples;
}

// Times as the console and the JSON give them, left out.
std::string withoutTimes(std::string text) {
  text = maskTimes(std::move(text));
  const std::string field = "\"millis\":";
  for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + 1)) {
    const size_t digits = at + field.size();
    const size_t end = std::min(text.find_first_not_of("0123456789", digits), text.size());
    text.replace(digits, end - digits, "<time>");
  }
  return text;
}

// Whether a line reads as shown on the page, "..." standing for any text.
bool lineMatches(std::string_view line, std::string_view shown) {
  const size_t dots = shown.find("...");
  if (dots == std::string_view::npos) return line == shown;
  if (!line.starts_with(shown.substr(0, dots))) return false;
  const std::string_view rest = shown.substr(dots + 3);
  for (size_t at = dots; at <= line.size(); ++at) {
    if (lineMatches(line.substr(at), rest)) return true;
  }
  return false;
}

// Whether `actual` reads as `shown`, a line "..." standing for any lines.
bool matches(const std::vector<std::string>& shown, const std::vector<std::string>& actual) {
  // reads[i][j]: the lines of `actual` from j read as those of `shown` from i.
  std::vector<std::vector<char>> reads(shown.size() + 1, std::vector<char>(actual.size() + 1, 0));
  reads[shown.size()][actual.size()] = 1;
  for (size_t i = shown.size(); i-- > 0;) {
    const bool any = shown[i] == "...";
    for (size_t j = actual.size() + 1; j-- > 0;) {
      if (any) {
        reads[i][j] = reads[i + 1][j] || (j < actual.size() && reads[i][j + 1]);
      } else {
        reads[i][j] = j < actual.size() && reads[i + 1][j + 1] && lineMatches(actual[j], shown[i]);
      }
    }
  }
  return reads[0][0] != 0;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

// The examples of one page, run in order in one folder, where
// `quillenbrooke` is the program under test.
class Reader {
 public:
  Reader() {
    std::filesystem::create_directories(folder_.path() / "bin");
    std::filesystem::create_symlink(QB_PROGRAM_PATH, folder_.path() / "bin" / "quillenbrooke");
  }

  // How the server ends is the server tests' to check.
  ~Reader() {
    if (server_) {
      server_->signal(SIGTERM);
      server_->wait(30000);
    }
  }

  void run(const std::string& page, const Example& example) {
    SCOPED_TRACE(page + ":" + std::to_string(example.line) + ": $ " + example.command);
    std::string command = example.command;
    if (!port_.empty()) replaceAll(command, ":8080", ":" + port_);
    const std::string shell = "set -o pipefail; PATH=\"$PWD/bin:$PATH\"; export LC_ALL=C.UTF-8; ";
    if (command.starts_with("quillenbrooke serve")) {
      // Left running for the examples that ask it, on a port of its own.
      ASSERT_FALSE(server_) << "one server a page";
      command = command.substr(0, command.find('#')) + " --port 0";
      server_ = std::make_unique<Child>("/bin/bash", folder_.path().string(),
                                        std::vector<std::string>{"-c", shell + "exec " + command});
      ASSERT_TRUE(server_->readUntil("/\n", 60000)) << server_->output();
      std::string line = server_->output();
      const size_t colon = line.rfind(':');
      ASSERT_TRUE(line.starts_with("Serving on http://") && line.ends_with("/\n")) << line;
      port_ = line.substr(colon + 1, line.size() - colon - 3);  // up to "/\n"
      ASSERT_FALSE(port_.empty()) << line;
      replaceAll(line, ":" + port_ + "/", ":8080/");
      EXPECT_TRUE(matches(example.output, textLines(line))) << line;
      return;
    }
    const ProgramRun run =
        runCommand("/bin/bash", {"-c", shell + command}, folder_.path().string());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> actual = textLines(withoutTimes(run.out));
    std::vector<std::string> shown;
    for (const std::string& line : example.output) shown.push_back(withoutTimes(line));
    EXPECT_TRUE(matches(shown, actual)) << "shown:\n"
                                        << joined(example.output) << "printed:\n"
                                        << run.out << "standard error:\n"
                                        << run.err;
  }

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  TempFolder folder_;
  std::unique_ptr<Child> server_;
  std::string port_;
};

TEST(Examples, EveryExampleOfTheReadmeGivesWhatItShows) {
  const std::vector<Example> examples = readmeExamples();
  Reader reader;
  for (const Example& e : examples) reader.run("README.md", e);
  std::cout << examples.size() << " examples of README.md run\n";
  // A count that changes is an example added or lost: say so here.
  EXPECT_EQ(examples.size(), 15u);
}

TEST(Examples, EveryExampleOfTheManPageGivesWhatItShows) {
  const std::vector<Example> examples = manExamples();
  Reader reader;
  for (const Example& e : examples) reader.run("man/quillenbrooke.1.in", e);
  std::cout << examples.size() << " examples of the man page run\n";
  EXPECT_EQ(examples.size(), 6u);
}

// The README's console session: the line after each prompt is typed, and
// a key pressed after each "Press any key".
TEST(Examples, TheReadmesConsoleSessionGivesWhatItShows) {
  const std::vector<std::string> page = pageLines("README.md");
  std::vector<std::string> session;
  for (size_t i = 0; i + 1 < page.size(); ++i) {
    if (page[i] == "```" && page[i + 1].starts_with("Press any key")) {
      for (size_t j = i + 1; j < page.size() && page[j] != "```"; ++j) session.push_back(page[j]);
      break;
    }
  }
  ASSERT_FALSE(session.empty()) << "no session in README.md";
  std::string typed;
  std::vector<std::string> shown = {"..."};  // an excerpt: the banner and menus left out
  for (size_t i = 0; i < session.size(); ++i) {
    shown.push_back(withoutTimes(session[i]));
    if (session[i].starts_with("Press any key")) typed += "\n";
    if (session[i].ends_with(": ") && i + 1 < session.size()) typed += session[++i] + "\n";
  }
  shown.push_back("...");
  const TempFolder folder;
  const ProgramRun run = runProgram(QB_PROGRAM_PATH, folder.path().string(), typed + "exit\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(matches(shown, textLines(withoutTimes(run.out)))) << "shown:\n"
                                                                << joined(session) << "printed:\n"
                                                                << run.out;
}

}  // namespace
}  // namespace qb::testing
