// YARLOCK end to end: TriBBS 3.xx USERS.DAT files made by the fixture builder, converted in a
// scratch directory with Enter piped in; USER.DAT, NAME.DAT and the console compared byte for
// byte. The tests are those of tribbs_cases.h; 3.xx keeps no alias, so the user name is alias,
// real name and NAME.DAT entry, whatever the bytes from offset 200 on hold.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tribbs_cases.h"

namespace {

using namespace tribbs_cases;

struct YarlockProgram {
  static constexpr const char* kName = "YARLOCK";

  static std::string alias(const std::string& user_name, const std::string& /*alias_field*/) {
    return user_name;
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Yarlock, TribbsCases, YarlockProgram);

// The rest of the record from offset 200 on, whatever it holds, is not read.
TEST(Yarlock, BytesFromOffset200AreNotRead) {
  using T = TribbsCases<YarlockProgram>;
  support::ScratchDir dir;
  Cfg cfg;

  TribbsUser letters = T::named("mary JONES");
  letters.patches = support::byte_run(200, 255, 'Z');
  TribbsUser empty = T::named("Empty Rest");
  empty.alias.clear();
  empty.patches = support::byte_run(200, 255, 0);

  const support::Conversion out = T::convert(dir, {letters, empty}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);

  ExpectedUser e0 = T::named_expected(cfg, "Mary Jones");
  support::make_sysop(e0);
  ExpectedUser e1 = T::named_expected(cfg, "Empty Rest");
  support::expect_output(out.files, {e0, e1}, {"Mary Jones", "Empty Rest"});
}

}  // namespace
