/*
 * Holds the program's fixed texts as arrays of lines and writes them to a stream. The boxed
 * screens share one header, which showBox prints before the body it is given, so a body starts
 * below the title and brings its own closing rule. The banner stands apart: it is written line by
 * line with a pause between lines. Nothing here reads input or keeps state, so what the menus
 * offer must be matched by the code that reads the answers.
 */
#include "console/screens.h"

#include <string_view>

#include "version.h"

namespace qb {

namespace {

// The boxes show the version as major.minor, in room for three characters.
static_assert(sizeof(QB_VERSION_SHORT) == 4, "the version no longer fits the boxes");

// Three blocks of five lines, indented by three, two and one tabs, so the blocks step to the left
// as they go down. Each backslash is doubled in the source, which makes these lines look wider and
// less aligned here than they print. The version macro is not used, so a new version number leaves
// the banner unchanged.
constexpr std::string_view kBanner[] = {
    "\t\t\t   ____          _  __ __           ",
    "\t\t\t  / __ \\ __  __ (_)/ // /___   ____ ",
    "\t\t\t / / / // / / // // // // _ \\ / __ \\",
    "\t\t\t/ /_/ // /_/ // // // //  __// / / /",
    "\t\t\t\\___\\_\\\\__,_//_//_//_/ \\___//_/ /_/ ",
    "\t\t       __                         __          ",
    "\t\t      / /_   _____ ____   ____   / /__ ___    ",
    "\t\t     / __ \\ / ___// __ \\ / __ \\ / //_// _ \\   ",
    "\t\t    / /_/ // /   / /_/ // /_/ // ,<  /  __/   ",
    "\t\t   /_,___//_/    \\____/ \\____//_/|_| \\___/    ",
    "\t__    __                    _               _____    ____ ",
    "\t| |  / /___   _____ _____  (_)____   ____  |__  /   / __ \\",
    "\t| | / // _ \\ / ___// ___/ / // __ \\ / __ \\  /_ <   / / / /",
    "\t| |/ //  __// /   (__  ) / // /_/ // / / /___/ /_ / /_/ / ",
    "\t|___/ \\___//_/    /____//_/ \\____//_/ /_//____/(_)\\____/ ",
};

// The top of each box: a rule, the title, a rule and an empty row. QB_VERSION_SHORT must be a
// string literal, as it is joined to its neighbours at compile time. The spaces around it count on
// three characters, such as "1.0"; a text of four, such as "1.10", would push the right border out
// by one column.
constexpr std::string_view kHeader[] = {
    " -----------------------------------------------------------------------------",
    "|                               Quillenbrooke V." QB_VERSION_SHORT
    "                           |",
    " -----------------------------------------------------------------------------",
    "|                                                                             |",
};

// The numbers and the word exit are only text here. Renumbering or adding an entry also needs a
// change where the choice is read.
constexpr std::string_view kMainMenu[] = {
    "|                    ------------------Menu----------------                   |",
    "|                   | 1. Decrypt a cryptogram that will be |                  |",
    "|                   |    typed into this program           |                  |",
    "|                   | 2. Decrypt a cryptogram from a file  |                  |",
    "|                   | 3. Encrypt a sentance                |                  |",
    "|                   | 4. Help/How to use                   |                  |",
    "|                   | 5. Options                           |                  |",
    "|                   | 6. About                             |                  |",
    "|                    --------------------------------------                   |",
    "|                  Enter the command exit to end the program.                  |",
    " -----------------------------------------------------------------------------",
};

// The text is wrapped by hand. A changed row must be padded to its old width, or both right-hand
// borders shift on that row.
constexpr std::string_view kHelp[] = {
    "|       ------------------------------Help-------------------------------     |",
    "|      | - If the program is unable to decrypt a cryptogram try going    |    |",
    "|      |   to the options menu and adjusting the amount of words that    |    |",
    "|      |   the program is allowed to skip over if it cannot find any     |    |",
    "|      |   possibilities for it in its dictionary. If that fails to work,|    |",
    "|      |   try leaving out words that you think may be names or proper   |    |",
    "|      |   nouns.                                                        |    |",
    "|      |                                                                 |    |",
    "|       -----------------------------------------------------------------     |",
    "|                                                                             |",
    " -----------------------------------------------------------------------------",
};

// The version row is split in two because a macro name inside quotes would not be replaced. As in
// the header, its padding counts on three characters.
constexpr std::string_view kAbout[] = {
    "|     ----------------------------About---------------------------            |",
    "|    |                   Quillenbrooke Version " QB_VERSION_SHORT
    "                |           |",
    "|    |               Written in Vexl by Ostervandijker            |           |",
    "|    |                                                            |           |",
    "|    |                        How it Works:                       |           |",
    "|    |    The program looks at each individual word in the        |           |",
    "|    |    cryptogram and finds letter patterns. Then, it searches |           |",
    "|    |    through a large list of words to see what other words   |           |",
    "|    |    have the same letter pattern. Starting with the first   |           |",
    "|    |    possibility for the first word it scans through all the |           |",
    "|    |    other possibilities and finds which ones work.          |           |",
    "|     -----------------------------------------------------------             |",
    "|                                                                             |",
    " -----------------------------------------------------------------------------",
};

// The default of 10 is written out as text and does not follow MainClass::percentCanSkip, so the
// two have to be changed together. The same goes for the commands set and back, which are read
// elsewhere.
constexpr std::string_view kOptions[] = {
    "|       -----------------------------Options-----------------------------     |",
    "|      | - If the program is unable to decrypt a cryptogram you can      |    |",
    "|      |   adjust the percent of words that the program is allowed to    |    |",
    "|      |   skip over if it cannot find any possibilities for it in its   |    |",
    "|      |   dictionary. The default value of this option is 10.           |    |",
    "|      | - Try increasing it by increments of 10.                        |    |",
    "|       -----------------------------------------------------------------     |",
    "| Enter the command set to set this option or back to return to the main menu.|",
    " -----------------------------------------------------------------------------",
};

// In the row with the full path each doubled backslash prints as one, so that row is two
// characters longer in the source than its neighbours yet lines up on the screen.
constexpr std::string_view kFileInstructions[] = {
    "|       --------------File Reading Instructions/Requirements------------      |",
    "|      | - The file containing the cryptogram should be a text file.    |     |",
    "|      | - The cryptogram should be on the first line of the file.      |     |",
    "|      | - You must provide the file path, name, and extension.         |     |",
    "|      |   Ex: C:\\My Documents\\cryptogram.txt                           |     |",
    "|      | - If the file is located in the same directory as this program |     |",
    "|      |   you only need to supply the name and extension of the file.  |     |",
    "|      |   Ex: cryptogram.txt                                           |     |",
    "|       ----------------------------------------------------------------      |",
    "|                                                                             |",
    " -----------------------------------------------------------------------------",
};

// Taking the array by reference lets the compiler deduce N, so bodies of different lengths need no
// count or end marker. The main menu, for one, prints 4 header lines and 11 of its own.
template <size_t N>
void showBox(std::ostream& out, const std::string_view (&body)[N]) {
  for (std::string_view line : kHeader) out << line << '\n';
  for (std::string_view line : body) out << line << '\n';
}

}  // namespace

// Uses plain newlines rather than terminal control codes, so it works on any stream. A window
// taller than 50 rows can still show some of the old output.
void clearScreen(std::ostream& out) {
  for (int i = 0; i < 50; ++i) out << '\n';
}

// `pause` must hold a callable: calling an empty std::function throws, and that would happen right
// after the first line.
void outputIntro(std::ostream& out, const std::function<void()>& pause) {
  const size_t lines = std::size(kBanner);
  for (size_t i = 0; i < lines; ++i) {
    out << kBanner[i] << '\n';
    // With 15 lines, i = 13 is the last to pause; i = 14 ends the banner with no delay behind it.
    if (i + 1 < lines) {
      // Without the flush the lines could collect in the buffer during the pauses and then appear
      // all at once.
      out.flush();
      pause();
    }
  }
}

// This and the functions below keep the arrays private to this file. None of them clears the
// screen or flushes, so a caller that wants either does it itself.
void showMainMenu(std::ostream& out) { showBox(out, kMainMenu); }
void showHelpMenu(std::ostream& out) { showBox(out, kHelp); }
void showAboutMenu(std::ostream& out) { showBox(out, kAbout); }
void showOptionsMenu(std::ostream& out) { showBox(out, kOptions); }
void showReadFromFileInstructions(std::ostream& out) { showBox(out, kFileInstructions); }

}  // namespace qb
