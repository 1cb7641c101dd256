// DUNMARO end to end: Telegard 2.7 USER.LST files made by the fixture builder, converted in a
// scratch directory with Enter piped in; USER.DAT, NAME.DAT and the console compared byte for byte.
// The tests are those of telegard_cases.h; here is what Telegard 2.7 keeps differently from 2.5:
// two note lines of 40 besides the user note, and option bytes in two runs (at 406 and 417).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/telegard_cases.h"
#include "fixture_builders/telegard.h"
#include "fixture_builders/record_bytes.h"
#include "support/user_dat.h"

namespace {

using namespace telegard_cases;

struct DunmaroProgram {
  using User = fixtures::Telegard27User;

  static constexpr const char* kName = "DUNMARO";

  static User record0() { return fixtures::telegard27_record0(); }
  static std::vector<uint8_t> user_lst(const std::vector<User>& users,
                                       const User& record0 = fixtures::telegard27_record0(),
                                       std::size_t tail = 0) {
    return fixtures::telegard27_user_lst(users, record0, tail);
  }

  // The comment is the two note lines joined by "/", so a user without notes gets "/".
  static void no_notes(ExpectedUser& user) { user.comment = "/"; }

  static std::vector<OptionCase> option_cases() {
    return {
        {"every option byte 0", {}, 0, false, "T", "X"},
        {"first run byte 0 = 1", {{406, 1}}, 0x40, false, "T", "X"},
        {"first run byte 0 = 255", {{406, 255}}, 0x40, false, "T", "X"},
        {"first run byte 1", {{407, 1}}, 0x01, false, "T", "X"},
        {"first run byte 2 (not in the table)", {{408, 1}}, 0, false, "T", "X"},
        {"first run byte 7", {{413, 1}}, 0x200, false, "T", "X"},
        {"first run byte 7 = 255", {{413, 255}}, 0x200, false, "T", "X"},
        {"first run byte 8 (not in the table)", {{414, 255}}, 0, false, "T", "X"},
        {"byte 416 between level and second run", {{416, 1}}, 0, false, "T", "X"},
        {"second run byte 0", {{417, 1}}, 0, false, "T", "LX"},
        {"second run byte 0 = 255", {{417, 255}}, 0, false, "T", "LX"},
        {"second run byte 1", {{418, 1}}, 0, false, "T", "CX"},
        {"second run byte 2 (not in the table)", {{419, 1}}, 0, false, "T", "X"},
        {"second run byte 4", {{421, 1}}, 0, false, "T", "WX"},
        {"second run byte 6", {{423, 1}}, 0, false, "T", "PX"},
        {"second run byte 7", {{424, 1}}, 0, false, "T", "EX"},
        {"second run byte 7 = 255", {{424, 255}}, 0, false, "T", "EX"},
        {"second run byte 12 (not in the table)", {{429, 1}}, 0, false, "T", "X"},
        {"second run byte 13", {{430, 1}}, 0x10, false, "T", "X"},
        {"second run byte 14 = 1", {{431, 1}}, 0, true, "T", "X"},
        {"second run byte 14 = 255", {{431, 255}}, 0, true, "T", "X"},
        {"second run byte 15", {{432, 1}}, 0x02, false, "T", "X"},
        {"second run byte 16", {{433, 1}}, 0x04, false, "T", "X"},
        {"second run byte 17 (not in the table)", {{434, 1}}, 0, false, "T", "X"},
        {"second run byte 20", {{437, 1}}, 0, false, "DT", "X"},
        {"second run byte 20 = 255", {{437, 255}}, 0, false, "DT", "X"},
        {"second run byte 21 (not in the table)", {{438, 1}}, 0, false, "T", "X"},
        {"second run byte 23", {{440, 1}}, 0, false, "PT", "X"},
        {"byte 441 after the second run", {{441, 1}}, 0, false, "T", "X"},
        {"all bytes of both runs 1", [] {
           BytePatches b = support::byte_run(406, 414, 1);
           const BytePatches second = support::byte_run(417, 440, 1);
           b.insert(b.end(), second.begin(), second.end());
           return b;
         }(), 0x40 | 0x01 | 0x200 | 0x10 | 0x02 | 0x04, true, "DPT", "CELPWX"},
    };
  }

  static void sample_notes(User& sysop, User& caller) {
    sysop.note_line1 = "Board owner";
    sysop.note_line2 = "Do not delete";
    sysop.user_note = "SysOp account";
    sysop.second_run[23] = 1;

    caller.note_line1 = "Verified by voice";
    caller.user_note = "likes DOOR games";
    caller.first_run[1] = 1;
    caller.second_run[0] = 1;
    caller.second_run[14] = 1;
  }
  static void expected_sample_notes(ExpectedUser& sysop, ExpectedUser& caller) {
    sysop.note = "SysOp account";
    sysop.comment = "Board owner/Do not delete";
    caller.note = "likes DOOR games";
    caller.comment = "Verified by voice/";
    caller.misc = kFixedMisc | 0x01;
  }

  static void edge_notes(User& user) {
    user.note_line1 = std::string(40, 'n');
    user.note_line2 = "tail";
    // A length byte beyond the capacity: the text stops at the end of its room of 40.
    user.patches = {{240, 99}};
  }
  static void expected_edge_notes(ExpectedUser& user, const std::string& user_note) {
    user.comment = std::string(40, 'n') + "/tail";
    user.note = user_note;
  }

  // Both note lines whole, joined (the comment slot keeps 60), the user note whole, and first-run
  // byte 7.
  static void expected_all_ff_notes(ExpectedUser& user) {
    user.comment = std::string(40, '\xff') + "/" + std::string(40, '\xff');
    user.note = std::string(39, '\xff');
    user.misc |= 0x200;
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Dunmaro, TelegardCases, DunmaroProgram);

}  // namespace
