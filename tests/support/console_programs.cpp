/*
 * Holds the table of texts the tests expect from the converters, and a lookup by name.
 * all_console_programs builds the table once and hands out a reference to it; console_of searches
 * that same table, so both give the same objects. A row states what differs from the defaults in
 * ConsoleProgram, and the screen builders of console.h turn it into expected output. Editing a row
 * therefore changes what the tests demand of that program.
 */
#include "support/console_programs.h"

#include <stdexcept>
#include <string>

namespace support {

// The function-local static is built on the first call, which C++ makes thread-safe. Building it
// on first use also lets static initialisers in other source files call this without depending on
// the order of initialisation.
const std::vector<ConsoleProgram>& all_console_programs() {
  using enum ConfigLayout;
  // Designated initialisers must follow the order in which ConsoleProgram declares its members, so
  // a field added to a row goes into its place, not at the end. What a row leaves out keeps its
  // default, such as the standard layout or the summary about inactivity. Without
  // main_level_wording, as for BRESKEL, level 0 is shown as "0"; NALDOVE shows the transfer level
  // that way too.
  static const std::vector<ConsoleProgram> all = {
      {.program_name = "MORVATH",
       .title = "UltraBBS 2.xx to Raradedede User File Converter",
       .main_level_wording = "Use UltraBBS Level"},
      {.program_name = "HASPELT",
       .title = "TurBoard 1.xx to Raradedede User File Converter",
       .main_level_wording = "Use TurBoard Level"},
      {.program_name = "JORVANE",
       .title = "RoboBoard 1.xx to Raradedede User File Converter",
       .main_level_wording = "Use RoboBoard Level"},
      {.program_name = "VASKOLD",
       .title = "TriBBS 5.xx to Raradedede User File Converter",
       .main_level_wording = "Use TriBBS Level"},
      {.program_name = "YARLOCK",
       .title = "TriBBS 3.xx to Raradedede User File Converter",
       .main_level_wording = "Use TriBBS Level"},
      {.program_name = "WENDRIX",
       .title = "SpitFire 2.xx, 3.xx to Raradedede User Converter",
       .main_level_wording = "Use SpitFire Level",
       .sysop_reminder = true,
       .defaults_title_single_break = true},
      {.program_name = "FOXMERE",
       .title = "WWIV 4.22 to Raradedede User File Converter",
       .main_level_wording = "Use WWIV Main Level",
       .layout = short_form},
      {.program_name = "TALQUIN",
       .title = "PCBoard to Raradedede User File Converter",
       .main_level_wording = "Use PCBoard Level"},
      {.program_name = "BRESKEL",
       .title = "WildCat 3.xx to Raradedede User File Converter",
       .sysop_reminder = true},
      {.program_name = "KELDRIM",
       .title = "WildCat 2.xx to Raradedede User File Converter",
       .main_level_wording = "Use WildCat Level",
       .sysop_reminder = true},
      {.program_name = "LOSTARN",
       .title = "SearchLight 2.xx to Raradedede User File Converter",
       .main_level_wording = "Use SearchLight Main Level",
       .sysop_reminder = true},
      {.program_name = "QUORVEL",
       .title = "VBBS 6.xx to Raradedede User File Converter",
       .main_level_wording = "Use VBBS Level"},
      {.program_name = "CALDERN",
       .title = "RBBS 17.x to Raradedede User File Converter",
       // The usage screen names the version the program was first written for.
       .usage_title = "RBBS 14.7 to Raradedede User File Converter",
       .main_level_wording = "Use RBBS Level",
       .summary_format = "\r\n\r\n%4.4ld users not imported because of inactivity or deletion",
       .sysop_reminder = true},
      {.program_name = "TIRMOND",
       .title = "GAP to Raradedede User File Converter",
       .main_level_wording = "Use GAP Level"},
      {.program_name = "DUNMARO",
       .title = "Telegard 2.7 to Raradedede User File Converter",
       .main_level_wording = "Use Telegard Level"},
      {.program_name = "GILVORN",
       .title = "Telegard 2.5 to Raradedede User File Converter",
       .main_level_wording = "Use Telegard Level"},
      {.program_name = "MERVOLT",
       .title = "SuperBBS 1.xx to Raradedede User File Converter",
       .main_level_wording = "Use SuperBBS Level"},
      {.program_name = "PELKARN",
       .title = "QuickBBS 2.76 to Raradedede User File Converter",
       .main_level_wording = "Use QuickBBS Level"},
      {.program_name = "SOLVANK",
       .title = "Remote Access 2.xx to Raradedede User Converter",
       .main_level_wording = "Use Remote Access Level",
       .xfer_level_wording = "Same as Main Level",
       .layout = main_xfer,
       .sysop_reminder = true},
      {.program_name = "ZEBRANT",
       .title = "Remote Access 1.xx to Raradedede User Converter",
       .main_level_wording = "Use Remote Access Level",
       .xfer_level_wording = "Same as Main Level",
       .layout = main_xfer},
      {.program_name = "NALDOVE",
       .title = "Maximus 2.xx to Raradedede User File Converter",
       .layout = main_xfer,
       .sysop_reminder = true},
  };
  return all;
}

// Names are compared exactly and the table has them in upper case, so "talquin" is not found. The
// reference points into the static table, so callers can keep it without copying.
const ConsoleProgram& console_of(std::string_view program_name) {
  for (const ConsoleProgram& p : all_console_programs()) {
    if (p.program_name == program_name) return p;
  }
  // A string_view cannot be added to a literal, hence the copy. Throwing makes a mistyped name
  // stop the test at once.
  throw std::invalid_argument("no program " + std::string(program_name));
}

}  // namespace support
