// The bundled samples that the files cannot tell apart from another package's, and the tie
// that holds them: TriBBS 3.xx keeps the record of 5.xx without its alias, so a 3.xx file is a
// 5.xx file whose users have none. Every other sample names its own program alone.
#pragma once

#include <map>
#include <set>
#include <string>

namespace e2e {

inline const std::map<std::string, std::set<std::string>> kSampleTies = {
    {"YARLOCK", {"VASKOLD", "YARLOCK"}},
};

}  // namespace e2e
