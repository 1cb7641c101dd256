// The console texts every converter program prints, put together from their fixed literals,
// for comparing a program's whole standard output byte for byte. Standard output is a pipe in
// most tests, so clearing the screen writes nothing; at a terminal it writes kClearScreen.
#pragma once

#include <cstdint>
#include <string>

namespace support {

enum class ConfigLayout { standard, main_xfer, short_form };

// What clearing the screen writes at a terminal: cursor home, erase the screen.
inline constexpr const char* kClearScreen = "\x1b[H\x1b[2J";

// The constant texts of one program.
struct ConsoleProgram {
  std::string program_name = {};        // "TALQUIN"
  std::string title = {};               // "PCBoard to Raradedede User File Converter"
  std::string usage_title = {};         // empty: the usage screen shows `title`
  std::string main_level_wording = {};  // shown for default main level 0; empty: "0"
  std::string xfer_level_wording = {};  // the same for the transfer level (main_xfer)
  ConfigLayout layout = ConfigLayout::standard;
  std::string summary_format = "\r\n\r\n%4.4ld users not imported because of inactivity";
  bool sysop_reminder = false;
  // The defaults screen follows the title with one line break instead of two.
  bool defaults_title_single_break = false;
};

// The values the defaults screen shows (after the range checks).
struct ShownConfig {
  int64_t days = 0;        // 0: "ALL"
  int64_t main_level = 0;
  int64_t xfer_level = 0;  // main_xfer only
  uint32_t flag_set1 = 0;  // main_xfer: main flags
  uint32_t flag_set2 = 0;  // main_xfer: transfer flags
  uint32_t flag_set3 = 0;
  uint32_t flag_set4 = 0;
  uint32_t exemptions = 0;
  uint32_t restrictions = 0;
};

// The constant texts of a program that has the common ones but for its name, title and the
// wording shown for default main level 0.
ConsoleProgram console_program(std::string program_name, std::string title,
                               std::string main_level_wording);

// 26 characters: 'A' + n where bit n is set, a blank elsewhere.
std::string flags_to_letters(uint32_t set);

// The usage screen of "/?": the usage lines, then usage_notes.
std::string usage_screen(const ConsoleProgram& program);
// The lines after the usage text: the forms of the path and what the .CFG file is.
std::string usage_notes(const ConsoleProgram& program);

// The defaults screen, ending with the ENTER / Ctrl-C question.
std::string defaults_screen(const ConsoleProgram& program, const ShownConfig& config);

// The two abort lines after Ctrl-C (and after the end of input at the confirmation).
std::string abort_text(const ConsoleProgram& program);

// "\r\nERROR: Opening <PROGRAM>.CFG file."
std::string config_error(const ConsoleProgram& program);
// "\r\nERROR: Opening <file> file."
std::string open_error(const std::string& file);

// The progress screen up to "Converting User Number     ".
std::string progress_header(const ConsoleProgram& program, int64_t count);

// "\b\b\b\b%4.4ld" of n.
std::string counter(int64_t n);
// The counters of 1 to count, one after the other.
std::string counters(int64_t count);

// What follows the loop: the summary line when any record was passed over (with their number), "Program
// Complete!", the copy hint when no output path was given, the reminder when the program has
// one.
std::string completion(const ConsoleProgram& program, int64_t skipped, bool path_given);

// The console text of a whole run at a terminal: the last message is followed by a line break
// (CR LF) unless it ends with one, so that the shell's prompt starts on a line of its own.
std::string ended_at_terminal(const std::string& text);

// A whole run from the defaults screen to the end, when every record was written.
std::string full_run(const ConsoleProgram& program, const ShownConfig& config, int64_t count,
                     int64_t skipped, bool path_given);

}  // namespace support
