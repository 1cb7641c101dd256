// A record or name entry that cannot be written after its file opened is reported, not lost
// silently: the writers return the failure, whose message the driver prints, and the run ends
// with status 2.
#include <gtest/gtest.h>

#include <string>

#include "convcore/platform.h"
#include "convcore/profile.h"
#include "convcore/user_record.h"
#include "support/scratch_dir.h"
#include "unit_support.h"

namespace {

// Writes that fail as on a full disk (the platform layer's fault hook, on every host).
TEST(WriteErrors, FullDiskIsReportedForBothFiles) {
  support::ScratchDir dir;
  const conv::OutputFiles files{dir.file("USER.DAT"), dir.file("NAME.DAT")};

  conv::ConverterProfile profile;
  conv::RunConfig config;
  conv::UserRecord user;
  user.alias = "Someone";
  conv::WriteResult user_result = conv::WriteResult::ok;
  conv::WriteResult name_result = conv::WriteResult::ok;
  conv::inject_fault(conv::FileOp::write, 1, true);
  const std::string console = unit::console_of([&] {
    user_result = conv::write_user_record(files, 0, user, config, profile);
    name_result = conv::write_name_index(files, 0, user.alias);
  });
  conv::clear_faults();
  EXPECT_EQ(user_result, conv::WriteResult::write_failed);
  EXPECT_EQ(name_result, conv::WriteResult::write_failed);
  EXPECT_EQ(console, "");  // the driver prints the messages
  EXPECT_EQ(conv::write_error_text(conv::kUserDatName, user_result) +
                conv::write_error_text(conv::kNameDatName, name_result),
            "\r\nERROR: Writing USER.DAT file.\r\nERROR: Writing NAME.DAT file.");
}

}  // namespace
