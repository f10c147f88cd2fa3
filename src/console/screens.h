// The program's fixed screens: the banner, the boxes and the screen clearing.
// Each writes whole lines to `out`.
#ifndef QB_CONSOLE_SCREENS_H_
#define QB_CONSOLE_SCREENS_H_

#include <functional>
#include <ostream>

namespace qb {

// Pushes old output off the screen with 50 empty lines.
void clearScreen(std::ostream& out);
// The title banner: 15 lines, with `pause` called after each of the first 14.
void outputIntro(std::ostream& out, const std::function<void()>& pause);
void showMainMenu(std::ostream& out);
void showHelpMenu(std::ostream& out);
void showAboutMenu(std::ostream& out);
void showOptionsMenu(std::ostream& out);
void showReadFromFileInstructions(std::ostream& out);

}  // namespace qb

#endif  // QB_CONSOLE_SCREENS_H_
