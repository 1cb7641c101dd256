/*
 * Builds the expected converter screens as strings from fixed literals, the texts in a
 * ConsoleProgram and the values in a ShownConfig. The screen functions return separate pieces, and
 * full_run joins them in the order defaults screen, progress header, counters, completion. The
 * pieces carry their own line breaks, so a break changed at one end moves everything after it in a
 * byte comparison. Numbers and flag sets go through small printf-style helpers, and no state is
 * kept between calls.
 */
#include "support/console.h"

#include <cstdio>
#include <utility>

#include "support/run_program.h"

namespace support {
namespace {

// The format must hold exactly one conversion, and it must take a long, which is why the value is
// cast. Text beyond 255 characters is cut off by snprintf.
std::string format_long(const char* format, int64_t value) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, static_cast<long>(value));
  return buffer;
}

// The format must hold exactly one %s conversion. The value goes in as a C string, so it would end
// at an embedded null character.
std::string format_text(const char* format, const std::string& value) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, value.c_str());
  return buffer;
}

std::string cfg_name(const ConsoleProgram& program) { return program.program_name + ".CFG"; }

// With the %26.26s formats "None" is padded on the left with 22 blanks, while a set with letters
// already fills the 26 columns.
std::string flag_line(const char* format, uint32_t set) {
  return format_text(format, set == 0 ? std::string("None") : flags_to_letters(set));
}

// The wording replaces level 0 alone: level 10 gives "10" whatever the wording is, and level 0
// with an empty wording gives "0".
std::string level_text(int64_t level, const std::string& wording) {
  if (level == 0 && !wording.empty()) return wording;
  return std::to_string(level);
}

}  // namespace

std::string flags_to_letters(uint32_t set) {
  // Starting from blanks keeps each letter in its own column: 0x5 gives 'A', a blank, 'C' and 23
  // more blanks. Bits 26 to 31 have no letter and are ignored.
  std::string text(26, ' ');
  for (unsigned n = 0; n < 26; ++n) {
    if ((set >> n) & 1u) text[n] = static_cast<char>('A' + n);
  }
  return text;
}

std::string usage_screen(const ConsoleProgram& program) {
  const std::string& title = program.usage_title.empty() ? program.title : program.usage_title;
  return "\r\n" + title + "\r\n" + "\r\nUsage: " + program.program_name + " [DODA Path]\r\n" +
         "\r\nWhere [DODA Path] is the path to your Raradedede BBS directory.\r\n"
         "    (default=current path)\r\n" +
         usage_notes(program);
}

// Both branches end with the same .CFG paragraph and differ in the path forms above it, so a
// change to that paragraph has to be made in both.
std::string usage_notes(const ConsoleProgram& program) {
  // The Windows programs tell Windows' path forms and the README.txt of their zip.
  if (support::windows_programs()) {
    return "\r\n[DODA Path] is a Windows path (C:\\DODA, ..\\DODA, D:..\\BBS, \\\\server\\share\\DODA,\r\n"
           "in double quotes when it holds a space; any length and any letters); USER.DAT\r\n"
           "and NAME.DAT go to its DATA\\USER directory.\r\n"
           "\r\n" +
           program.program_name +
           ".CFG in the current directory holds the import rules, one value a line:\r\n"
           "days of inactivity, default levels, flag sets, exemptions, restrictions, option\r\n"
           "value. The README, section \"The run-configuration file\", describes each line:\r\n"
           "/usr/share/doc/raradedede-convert/README.md from the Debian package, README.txt\r\n"
           "in the Windows zip, README.md in the source tree; also man raradedede-convert.\r\n";
  }
  return "\r\n[DODA Path] is written the DOS way (C:\\DODA or ..\\DODA, quoted in a Unix shell)\r\n"
         "or the host's way (/srv/bbs/DODA or ../DODA); USER.DAT and NAME.DAT go to its\r\n"
         "DATA\\USER directory.\r\n"
         "\r\n" +
         program.program_name +
         ".CFG in the current directory holds the import rules, one value a line:\r\n"
         "days of inactivity, default levels, flag sets, exemptions, restrictions, option\r\n"
         "value. The README, section \"The run-configuration file\", describes each line:\r\n"
         "/usr/share/doc/raradedede-convert/README.md from the Debian package, README.txt\r\n"
         "in the Windows zip, README.md in the source tree; also man raradedede-convert.\r\n";
}

std::string defaults_screen(const ConsoleProgram& program, const ShownConfig& config) {
  std::string s = "\r\n" + program.title + (program.defaults_title_single_break ? "\r\n" : "\r\n\r\n");
  s += "Defaults from " + cfg_name(program) + " file: \r\n\r\n";
  s += "    Users to Import     : ";
  // This line brings its own line break in both cases, because the level line follows directly.
  s += config.days == 0 ? std::string("ALL\r\n")
                        : format_long("Those active within the last %ld days\r\n", config.days);
  s += format_text("    Default Main Level  : %s\r\n",
                   level_text(config.main_level, program.main_level_wording));
  // The layout decides which lines stand between the main level and the closing question.
  // main_xfer shows flag_set1 and flag_set2 under other labels and leaves out sets 3 and 4;
  // short_form adds nothing.
  switch (program.layout) {
    case ConfigLayout::standard:
      s += flag_line("    Default Flag Set 1  : %26.26s\r\n", config.flag_set1);
      s += flag_line("    Default Flag Set 2  : %26.26s\r\n", config.flag_set2);
      s += flag_line("    Default Flag Set 3  : %26.26s\r\n", config.flag_set3);
      s += flag_line("    Default Flag Set 4  : %26.26s\r\n", config.flag_set4);
      s += flag_line("    Default Exemptions  : %26.26s\r\n", config.exemptions);
      s += flag_line("    Default Restrictions: %26.26s\r\n", config.restrictions);
      break;
    case ConfigLayout::main_xfer:
      s += format_text("    Default Xfer Level  : %s\r\n",
                       level_text(config.xfer_level, program.xfer_level_wording));
      s += flag_line("    Default Main Flags  : %26.26s\r\n", config.flag_set1);
      s += flag_line("    Default Xfer Flags  : %26.26s\r\n", config.flag_set2);
      s += flag_line("    Default Exemptions  : %26.26s\r\n", config.exemptions);
      s += flag_line("    Default Restrictions: %26.26s\r\n", config.restrictions);
      break;
    case ConfigLayout::short_form:
      break;
  }
  // No line break follows the question; progress_header and open_error both begin with one.
  s += "\r\nIf these are correct, press [ENTER] otherwise hit [Ctrl-C]";
  return s;
}

std::string abort_text(const ConsoleProgram& program) {
  return "Installation Aborted!\r\n\r\n"
         "    Read all instructions thoroughly, and be sure you have set up the\r\n" +
         cfg_name(program) + " file to your needs!\r\n";
}

std::string config_error(const ConsoleProgram& program) {
  return open_error(cfg_name(program));
}

std::string open_error(const std::string& file) { return "\r\nERROR: Opening " + file + " file."; }

// The five blanks at the end are one separator and four columns for the first counter to back
// over.
std::string progress_header(const ConsoleProgram& program, int64_t count) {
  return "\r\n" + program.title + "\r\n\r\n" + format_long("%4.4ld users to convert.\r\n", count) +
         "Converting User Number     ";
}

// The four backspaces return over the previous four digits, so 7 gives four backspaces and "0007".
// The precision sets a minimum of four digits; larger numbers are not shortened.
std::string counter(int64_t n) { return format_long("\b\b\b\b%4.4ld", n); }

// Every intermediate number stays in the captured output, since backspaces erase nothing in a
// pipe. A count of 0 gives an empty string.
std::string counters(int64_t count) {
  std::string s;
  for (int64_t n = 1; n <= count; ++n) s += counter(n);
  return s;
}

std::string completion(const ConsoleProgram& program, int64_t skipped, bool path_given) {
  std::string s;
  // summary_format is used as a printf format and so needs one long conversion. With the default
  // format, 3 gives "0003 users not imported because of inactivity"; with 0 the line is absent.
  if (skipped > 0) s += format_long(program.summary_format.c_str(), skipped);
  s += "\r\n\r\nProgram Complete!";
  if (!path_given) {
    s += "\r\n\r\n    You will now need to copy the USER.DAT and the NAME.DAT files that have\r\n"
         "been created into your DODA\\DATA\\USER subdirectory.";
  }
  if (program.sysop_reminder) {
    s += "\r\n\r\nREMEMBER: Edit your Sysop account password in the Raradedede user editor!";
  }
  return s;
}

// Only the last character counts, so a lone line feed is enough, and an empty text becomes a
// single CR LF.
std::string ended_at_terminal(const std::string& text) {
  return text.ends_with('\n') ? text : text + "\r\n";
}

ConsoleProgram console_program(std::string program_name, std::string title,
                               std::string main_level_wording) {
  ConsoleProgram program;
  program.program_name = std::move(program_name);
  program.title = std::move(title);
  program.main_level_wording = std::move(main_level_wording);
  return program;
}

// The count takes in the skipped records too, as the counters run through all of them: a run over
// five users with three passed over has count 5 and skipped 3.
std::string full_run(const ConsoleProgram& program, const ShownConfig& config, int64_t count,
                     int64_t skipped, bool path_given) {
  return defaults_screen(program, config) + progress_header(program, count) + counters(count) +
         completion(program, skipped, path_given);
}

}  // namespace support
