// The constant console texts of the 21 converter programs: name, titles, the wordings shown for
// default level 0, the layout of the run-configuration file, the summary line and the reminder,
// as each package's converter is described. Tests over every program take their expected
// screens from here.
#pragma once

#include <string_view>
#include <vector>

#include "support/console.h"

namespace support {

// All 21, in the order of the README's table.
const std::vector<ConsoleProgram>& all_console_programs();

// The texts of one program by its name; a name that is not one of the 21 throws
// std::invalid_argument.
const ConsoleProgram& console_of(std::string_view program_name);

}  // namespace support
