// A record or name entry that cannot be written after its file opened is reported, not lost
// silently: the writers return the failure, whose message the driver prints, and the run ends
// with status 2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "convcore/profile.h"
#include "convcore/user_record.h"
#include "support/scratch_dir.h"
#include "unit_support.h"

namespace {

#ifndef _WIN32
// A file that opens for writing but takes no byte: the device that is always full.
bool full_device_available() { return ::access("/dev/full", W_OK) == 0; }
#endif

TEST(WriteErrors, FullDiskIsReportedForBothFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no /dev/full, the device that is always full";
#else
  if (!full_device_available()) GTEST_SKIP() << "no /dev/full";
  support::ScratchDir dir;
  const conv::OutputFiles files{dir.file("USER.DAT"), dir.file("NAME.DAT")};
  ASSERT_EQ(::symlink("/dev/full", files.user_dat.c_str()), 0);
  ASSERT_EQ(::symlink("/dev/full", files.name_dat.c_str()), 0);

  conv::ConverterProfile profile;
  conv::RunConfig config;
  conv::UserRecord user;
  user.alias = "Someone";
  conv::WriteResult user_result = conv::WriteResult::ok;
  conv::WriteResult name_result = conv::WriteResult::ok;
  const std::string console = unit::console_of([&] {
    user_result = conv::write_user_record(files, 0, user, config, profile);
    name_result = conv::write_name_index(files, 0, user.alias);
  });
  EXPECT_EQ(user_result, conv::WriteResult::write_failed);
  EXPECT_EQ(name_result, conv::WriteResult::write_failed);
  EXPECT_EQ(console, "");  // the driver prints the messages
  EXPECT_EQ(conv::write_error_text(conv::kUserDatName, user_result) +
                conv::write_error_text(conv::kNameDatName, name_result),
            "\r\nERROR: Writing USER.DAT file.\r\nERROR: Writing NAME.DAT file.");
#endif
}

}  // namespace
