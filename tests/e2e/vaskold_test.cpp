// VASKOLD end to end: TriBBS 5.xx USERS.DAT files made by the fixture builder, converted in a
// scratch directory with Enter piped in; USER.DAT, NAME.DAT and the console compared byte for
// byte. The tests are those of tribbs_cases.h; 5.xx takes the alias from its own field at offset
// 200 and puts the user name into NAME.DAT.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tribbs_cases.h"

namespace {

using namespace tribbs_cases;

struct VaskoldProgram {
  static constexpr const char* kName = "VASKOLD";

  static std::string alias(const std::string& /*user_name*/, const std::string& alias_field) {
    return alias_field;
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Vaskold, TribbsCases, VaskoldProgram);

// The alias field on its own: capitalised, untrimmed, ending at its first NUL or after 31 bytes;
// an empty one leaves alias and handle empty while NAME.DAT keeps the user name.
TEST(Vaskold, AliasFieldAtItsEdges) {
  using T = TribbsCases<VaskoldProgram>;
  support::ScratchDir dir;
  Cfg cfg;

  TribbsUser empty = T::named("No Alias");
  empty.alias.clear();
  TribbsUser full = T::named("Full Alias");
  full.alias = "ABCDEFGHIJ KLMNOPQRST UVWXYZABC";  // 31 characters; byte 231 on is 'G'
  TribbsUser cut = T::named("Cut Alias");
  cut.alias = "dr. who";
  cut.patches = {{207, 0}, {208, 'X'}};  // "dr. who", a NUL, then a leftover byte

  const support::Conversion out = T::convert(dir, {T::named("Sysop"), empty, full, cut}, cfg);
  ASSERT_EQ(out.run.exit_status, 0) << support::describe(out.run);

  ExpectedUser e0 = T::named_expected(cfg, "Sysop");
  support::make_sysop(e0);
  ExpectedUser e1 = T::named_expected(cfg, "No Alias");
  e1.alias = "";
  e1.handle = "";
  ExpectedUser e2 = T::named_expected(cfg, "Full Alias");
  e2.alias = "Abcdefghij Klmnopqrst Uvwxyzabc";
  e2.handle = "Abcdefgh";
  ExpectedUser e3 = T::named_expected(cfg, "Cut Alias");
  e3.alias = "Dr. Who";
  support::expect_output(out.files, {e0, e1, e2, e3}, {"Sysop", "No Alias", "Full Alias", "Cut Alias"});
}

}  // namespace
