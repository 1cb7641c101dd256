// Readers whose source file cannot be opened read nothing: the record stays as the reset left it,
// but for what the reader sets for every user whatever the file holds (the fixed misc bits, and
// for TriBBS the sex byte 0). For WENDRIX and FOXMERE the count opens the same name as the reader,
// so this is shown here rather than end to end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convcore/converters.h"
#include "convcore/run_config.h"
#include "convcore/user_record.h"
#include "support/user_dat.h"
#include "unit_support.h"

namespace {

struct MissingSourceCase {
  const conv::ConverterDescriptor* converter;
  uint32_t misc;
  uint8_t sex;
};

TEST(MissingSourceReader, RecordStaysAsTheResetLeftItButForTheFixedValues) {
  const std::vector<MissingSourceCase> cases = {
      {&conv::converters::vaskold, 0x36916, 0x00},
      {&conv::converters::yarlock, 0x36916, 0x00},
      {&conv::converters::wendrix, 0x32910, 0x20},
      {&conv::converters::foxmere, 0x36910, 0x20},
  };
  conv::RunConfig config;
  config.flag_set1 = 0x5;
  config.flag_set2 = 0x400;
  config.default_exemptions = 0x80000;
  // The second record of USER.DAT (no system operator's values) of a reset record: empty texts,
  // numbers 0, level 0 and the configuration's flag sets.
  support::ExpectedConfig sets;
  sets.flag_set1 = 0x5;
  sets.flag_set2 = 0x400;
  sets.exemptions = 0x80000;
  const conv::MemorySource no_files;
  for (const MissingSourceCase& c : cases) {
    SCOPED_TRACE(c.converter->profile.program_name);
    support::ExpectedUser expected = support::standard_user(sets);
    expected.misc = c.misc;
    expected.sex = c.sex;

    for (const int32_t index : {0, 3}) {
      conv::UserRecord read;
      conv::reset_user_record(read, config);
      conv::RunContext run(no_files);
      c.converter->ops.read_user(run, index, read);
      EXPECT_FALSE(read.handle.has_value());
      EXPECT_EQ(read.birth_date, "");
      const conv::UserImage image = conv::build_user_image(1, read, config, c.converter->profile);
      EXPECT_TRUE(support::user_dat_equal(support::user_dat_image(expected),
                                          std::string(image.begin(), image.end())));
    }
  }
}

}  // namespace
