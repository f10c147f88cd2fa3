// What the console needs of the machine beyond its streams: whether standard
// output is a terminal, and pausing. (Ctrl-C during a run: see
// terminal/interrupt_scope.h.)
#ifndef QB_CONSOLE_PLATFORM_H_
#define QB_CONSOLE_PLATFORM_H_

namespace qb {

// Whether standard output goes to a terminal.
bool standardOutputIsTerminal();

void sleepMillis(int millis);

}  // namespace qb

#endif  // QB_CONSOLE_PLATFORM_H_
