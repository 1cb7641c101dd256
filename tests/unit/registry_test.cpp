// The registry lists the 21 converters, each once and with a complete descriptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "convcore/registry.h"
#include "support/console_programs.h"

namespace {

// Both lists are sorted before the comparison, so registration order does not matter. Vectors keep
// duplicates, which a set would hide: a converter registered twice in place of another still
// fails.
TEST(Registry, HoldsExactlyTheTwentyOnePrograms) {
  std::vector<std::string> expected;
  for (const support::ConsoleProgram& program : support::all_console_programs()) {
    expected.push_back(program.program_name);
  }
  ASSERT_EQ(expected.size(), 21u);
  std::vector<std::string> registered;
  for (const conv::ConverterDescriptor* converter : conv::converters::all_converters()) {
    ASSERT_NE(converter, nullptr);
    ASSERT_NE(converter->profile.program_name, nullptr);
    registered.push_back(converter->profile.program_name);
  }
  std::sort(expected.begin(), expected.end());
  std::sort(registered.begin(), registered.end());
  EXPECT_EQ(registered, expected);
}

TEST(Registry, EveryConverterIsCompleteAndNamedOnce) {
  std::set<std::string> names;
  // Without this check an empty registry would pass, since the loop below would test nothing.
  ASSERT_FALSE(conv::converters::all_converters().empty());
  for (const conv::ConverterDescriptor* converter : conv::converters::all_converters()) {
    ASSERT_NE(converter, nullptr);
    const conv::ConverterProfile& profile = converter->profile;
    ASSERT_NE(profile.program_name, nullptr);
    SCOPED_TRACE(profile.program_name);
    // The name is also the base of the configuration file's name, and a DOS file name has at most
    // eight characters before the dot.
    EXPECT_LE(std::string(profile.program_name).size(), 8u);
    // insert reports false for a name already in the set, which catches a second converter with
    // that name.
    EXPECT_TRUE(names.insert(profile.program_name).second);
    EXPECT_NE(profile.title, nullptr);
    EXPECT_NE(profile.count_file_name, nullptr);
    EXPECT_NE(converter->ops.read_user, nullptr);
    // The two must agree in both directions: the rule without a counting function fails, and so
    // does a function under another rule.
    EXPECT_EQ(profile.count_rule == conv::CountRule::converter_count,
              converter->ops.count_records != nullptr);
    ASSERT_NE(converter->package, nullptr);
    EXPECT_FALSE(std::string(converter->package).empty());
    ASSERT_FALSE(converter->source_files.empty());
    for (const char* file : converter->source_files) EXPECT_NE(file, nullptr);
  }
}

}  // namespace
