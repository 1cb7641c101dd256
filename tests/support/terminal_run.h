// Runs a built program at a pseudo-terminal, as an operator at a console does: standard input
// and output are the terminal, standard error a pipe. Once the program has put the terminal in
// raw mode for its confirmation, the given keys are typed (or a signal is sent), and the
// terminal's settings are read before the start, during the wait and after the end.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace support {

// What is done once the program waits at the confirmation in raw mode.
struct AtTheWait {
  std::string keys;     // bytes typed at the terminal
  int signal = 0;       // when not 0, this signal is sent to the program instead
  // Standard error is the terminal too, as at an operator's console (`run.err` stays empty).
  bool errors_at_terminal = false;
};

struct TerminalRun {
  RunResult run;        // `out`: every byte the terminal shows
  bool waited = false;  // the terminal was put in raw mode for the confirmation
  std::string out_at_wait;  // what the terminal had shown when the wait began
  struct termios before {};  // the settings at the start
  struct termios during {};  // in the wait (when `waited`)
  struct termios after {};   // after the program ended
};

TerminalRun run_at_terminal(const std::string& program, const std::string& dir,
                            const std::vector<std::string>& args, const AtTheWait& at_the_wait,
                            const RunOptions& options = {});

// The same line discipline flags and control characters.
bool same_settings(const struct termios& a, const struct termios& b);

// Raw mode for the wait: no line buffering, no echo, no signal keys (so Ctrl-C arrives as byte
// 3) and no translation of the Enter key's CR.
bool raw_for_the_wait(const struct termios& settings);

// What the screen holds after the last clear (ESC [H ESC [2J) of the text; all of it when it has
// no clear.
std::string after_last_clear(const std::string& shown);

// Text as a terminal with the usual output processing shows it: every LF becomes CR LF.
std::string as_shown_at_terminal(const std::string& text);

}  // namespace support
