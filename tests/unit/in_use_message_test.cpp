// The operator's message when another program holds USER.DAT or NAME.DAT open (Windows refuses
// to replace an open file): the converters and USERLOAD print the same text.
#include <gtest/gtest.h>

#include <string>

#include "convcore/run_output.h"

namespace {

TEST(InUseMessage, NamesTheFileWhatMayHoldItAndWhatBecameOfTheOldPair) {
  conv::OutputEnd end;
  EXPECT_EQ(conv::in_use_message(end), "");
  const std::string held = " is in use: another program holds it open (a BBS node, a viewer or editor, a "
                           "backup program or a virus scanner), and Windows does not replace a file that is open.";
  // Found before anything was replaced: the old pair is untouched.
  end.in_use = conv::kNameDatName;
  EXPECT_EQ(conv::in_use_message(end), "NAME.DAT" + held +
                                           " The old USER.DAT and NAME.DAT are left as they were. Close that "
                                           "program and run again.\n");
  // Found while putting the new pair in place: the run's note tells whether the old pair is back.
  end.in_use = conv::kUserDatName;
  end.note = "USER.DAT could not be completed (putting it in place: another program holds it open); ...";
  EXPECT_EQ(conv::in_use_message(end), "USER.DAT" + held + " Close that program and run again.\n");
}

}  // namespace
