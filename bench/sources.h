// Source files of N users for every converter, made by the fixture builders, with a
// configuration that imports everyone: what the benchmark converts.
#pragma once

#include <string>

namespace bench {

// Writes the source file(s) of `users` users and <PROGRAM>.CFG into `dir`; false when there is
// no source builder for the program.
bool write_source(const std::string& program, const std::string& dir, int users);

}  // namespace bench
