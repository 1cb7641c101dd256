// GILVORN end to end: Telegard 2.5 USER.LST files made by the fixture builder, converted in a
// scratch directory with Enter piped in; USER.DAT, NAME.DAT and the console compared byte for byte.
// The tests are those of telegard_cases.h; here is what Telegard 2.5 keeps differently from 2.7:
// the user note alone (it becomes the comment), option bytes at 365 and 366, one run at 376
// and a further one at 962.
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

struct GilvornProgram {
  using User = fixtures::Telegard25User;

  static constexpr const char* kName = "GILVORN";

  static User record0() { return fixtures::telegard25_record0(); }
  static std::vector<uint8_t> user_lst(const std::vector<User>& users,
                                       const User& record0 = fixtures::telegard25_record0(),
                                       std::size_t tail = 0) {
    return fixtures::telegard25_user_lst(users, record0, tail);
  }

  // The comment is the user note alone: without one it stays empty.
  static void no_notes(ExpectedUser&) {}

  static std::vector<OptionCase> option_cases() {
    return {
        {"every option byte 0", {}, 0, false, "T", "X"},
        {"byte 365 = 1", {{365, 1}}, 0x40, false, "T", "X"},
        {"byte 365 = 255", {{365, 255}}, 0x40, false, "T", "X"},
        {"byte 366 = 1", {{366, 1}}, 0x01, false, "T", "X"},
        {"byte 366 = 255", {{366, 255}}, 0x01, false, "T", "X"},
        {"byte 367 (not in the table)", {{367, 1}}, 0, false, "T", "X"},
        {"byte 375 before the run", {{375, 1}}, 0, false, "T", "X"},
        {"run byte 0", {{376, 1}}, 0, false, "T", "LX"},
        {"run byte 0 = 255", {{376, 255}}, 0, false, "T", "LX"},
        {"run byte 1", {{377, 1}}, 0, false, "T", "CX"},
        {"run byte 2 (not in the table)", {{378, 1}}, 0, false, "T", "X"},
        {"run byte 4", {{380, 1}}, 0, false, "T", "WX"},
        {"run byte 6", {{382, 1}}, 0, false, "T", "PX"},
        {"run byte 7", {{383, 1}}, 0, false, "T", "EX"},
        {"run byte 7 = 255", {{383, 255}}, 0, false, "T", "EX"},
        {"run byte 9 (not in the table)", {{385, 1}}, 0, false, "T", "X"},
        {"run byte 13", {{389, 1}}, 0x10, false, "T", "X"},
        {"run byte 14 = 1", {{390, 1}}, 0, true, "T", "X"},
        {"run byte 14 = 255", {{390, 255}}, 0, true, "T", "X"},
        {"run byte 15", {{391, 1}}, 0x02, false, "T", "X"},
        {"run byte 16", {{392, 1}}, 0x04, false, "T", "X"},
        {"run byte 20", {{396, 1}}, 0, false, "DT", "X"},
        {"run byte 20 = 255", {{396, 255}}, 0, false, "DT", "X"},
        {"run byte 22 (not in the table)", {{398, 1}}, 0, false, "T", "X"},
        {"run byte 23", {{399, 1}}, 0, false, "PT", "X"},
        {"byte 400 after the run", {{400, 1}}, 0, false, "T", "X"},
        {"byte 962 = 1", {{962, 1}}, 0x200, false, "T", "X"},
        {"byte 962 = 2", {{962, 2}}, 0, false, "T", "X"},
        {"byte 962 = 255", {{962, 255}}, 0, false, "T", "X"},
        {"byte 961 = 1 (not in the table)", {{961, 1}}, 0, false, "T", "X"},
        {"bytes 365, 366, the run and 962 all 1", [] {
           BytePatches b = support::byte_run(365, 366, 1);
           const BytePatches run = support::byte_run(376, 399, 1);
           b.insert(b.end(), run.begin(), run.end());
           b.emplace_back(962, 1);
           return b;
         }(), 0x40 | 0x01 | 0x200 | 0x10 | 0x02 | 0x04, true, "DPT", "CELPWX"},
        {"bytes 365, 366, the run and 962 all 255", [] {
           BytePatches b = support::byte_run(365, 366, 255);
           const BytePatches run = support::byte_run(376, 399, 255);
           b.insert(b.end(), run.begin(), run.end());
           b.emplace_back(962, 255);
           return b;
         }(), 0x40 | 0x01 | 0x10 | 0x02 | 0x04, true, "DPT", "CELPWX"},
    };
  }

  static void sample_notes(User& sysop, User& caller) {
    sysop.user_note = "SysOp account, do not delete";
    sysop.run[23] = 1;
    sysop.option962 = 2;

    caller.user_note = "likes DOOR games, verified by voice";
    caller.option366 = 1;
    caller.run[0] = 1;
    caller.run[14] = 1;
    caller.option962 = 1;
  }
  static void expected_sample_notes(ExpectedUser& sysop, ExpectedUser& caller) {
    sysop.comment = "SysOp account, do not delete";
    caller.comment = "likes DOOR games, verified by voice";
    caller.misc = kFixedMisc | 0x01 | 0x200;
  }

  static void edge_notes(User& user) {
    // Right behind the note's room: a set option byte, which must not become part of the note.
    user.option365 = 'Z';
    // A length byte beyond the capacity: the text stops at the end of its room of 39.
    user.patches = {{325, 100}};
  }
  static void expected_edge_notes(ExpectedUser& user, const std::string& user_note) {
    // The whole user note goes into the comment; the note slot stays empty.
    user.comment = user_note;
    user.misc |= 0x40;
  }

  // The user note whole as the comment; byte 962 holds 255, not 1, so 0x200 stays clear.
  static void expected_all_ff_notes(ExpectedUser& user) { user.comment = std::string(39, '\xff'); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Gilvorn, TelegardCases, GilvornProgram);

}  // namespace
