// USERLOAD's readers (CSV, JSON), its UTF-8 to code page 437 step and the core's encoding of one
// slot value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convcore/slot_values.h"
#include "convcore/user_dat.h"
#include "convcore/user_record.h"
#include "convcore/platform.h"
#include "input_table.h"
#include "load.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "text_in.h"

namespace {

using userload::Cell;
using userload::ReadResult;

// The cells of a table as texts, "-" where a row gives no value.
std::vector<std::vector<std::string>> cells(const userload::InputTable& table) {
  // Missing values become a visible "-", so a comparison can tell them from a cell that is there
  // but holds an empty text.
  std::vector<std::vector<std::string>> out;
  for (const userload::Row& row : table.rows) {
    std::vector<std::string> texts;
    // The loop runs over the columns, not over the row's own cells, so each row comes out as wide
    // as the header.
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      // The size test has to come first: a row may hold fewer cells than there are columns, and
      // the && then keeps the index inside the row.
      texts.push_back(c < row.cells.size() && row.cells[c] ? row.cells[c]->text : "-");
    }
    out.push_back(texts);
  }
  return out;
}

TEST(UserloadCsv, FieldsQuotesAndLineEnds) {
  // The byte order mark is a literal of its own because a hex escape takes every hex digit that
  // follows: joined, the "a" of alias would become part of \xBF.
  const ReadResult read = userload::read_csv(
      "\xEF\xBB\xBF" "alias,comment\r\n"
      "Sam,\"a, b\"\r\n"
      "\r\n"
      "\"Bob \"\"B\"\"\",\"two\r\nlines\"\n"
      ",\r\n"
      "Ann,");
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.table.columns, (std::vector<std::string>{"alias", "comment"}));
  // Four rows from five lines of data: the empty line gives no row, while the line with just a
  // comma gives a blank one. The count is asserted because the checks below index the rows.
  ASSERT_EQ(read.table.rows.size(), 4u);
  // The two empty fields of the blank row read as no value, but the empty comment behind Ann is a
  // value, the empty text.
  EXPECT_EQ(cells(read.table), (std::vector<std::vector<std::string>>{
                                   {"Sam", "a, b"}, {"Bob \"B\"", "two\r\nlines"}, {"-", "-"}, {"Ann", ""}}));
  // Spreadsheet rows: the empty line counts as row 3; the quoted line end makes row 5 start on line 6.
  EXPECT_EQ(read.table.rows[1].number, 4u);
  EXPECT_EQ(read.table.rows[2].number, 5u);
  EXPECT_EQ(read.table.rows[2].line, 6u);
  EXPECT_TRUE(read.table.rows[2].blank);
  // The label of a CSV row names the line only where it differs from the row number.
  EXPECT_EQ(userload::row_label(read.table, read.table.rows[0]), "row 2");
  EXPECT_EQ(userload::row_label(read.table, read.table.rows[2]), "row 5 (line 6)");
  EXPECT_TRUE(read.table.errors.empty());
}

// Two grades of fault: broken quoting or a missing header fails the whole read with one error,
// while a row of the wrong width is noted in the table's errors and the read stays ok.
TEST(UserloadCsv, SyntaxAndWidthFaults) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "the file is empty: it needs a header row of column names"},
      {"alias\r\n\"Sam", "row 2 (line 2), field 1: the quoted field has no closing quote"},
      {"alias,x\r\n\"Sam\"x,1\r\n",
       "row 2 (line 2), field 1: text after the closing quote (a quote inside a field is written twice)"},
      {"alias,x\r\nS\"am,1\r\n",
       "row 2 (line 2), field 1: a quote inside a field that does not start with one (such a "
       "field is put in quotes and its quotes are written twice)"},
  };
  for (const Case& c : cases) {
    const ReadResult read = userload::read_csv(c.text);
    EXPECT_FALSE(read.ok) << c.text;
    EXPECT_EQ(read.error, c.error);
  }
  // Only the row of three fields is refused; the good row after it is still read, which leaves one
  // row.
  const ReadResult wide = userload::read_csv("a,b\r\n1,2,3\r\n1,2\r\n");
  ASSERT_TRUE(wide.ok);
  EXPECT_EQ(wide.table.rows.size(), 1u);
  EXPECT_EQ(wide.table.errors, (std::vector<std::string>{
                                   "row 2: 3 fields, the header has 2 (a field holding a separator "
                                   "or a line end is put in quotes)"}));
}

TEST(UserloadJson, ValuesEscapesAndColumns) {
  // Given to read_table, not read_json: the text has to be recognised as JSON although a space
  // stands before the bracket. The surrogate pair d83d, de00 is one character, U+1F600, and so
  // four bytes of UTF-8 in the result.
  const ReadResult read = userload::read_table(
      " [\n  {\"alias\": \"S\\u00e9n \\\"x\\\" \\ud83d\\ude00\\n\", \"level\": -5, \"sysop\": true},\n"
      "  {\"level\": 1.5e2, \"flags3\": null, \"alias\": \"B\\/\"},\n  {}\n]\n");
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_TRUE(read.table.json);
  // Columns stand in the order in which their names first appear: three from the first object,
  // then flags3 from the second. The second object's own order does not matter, as its values go
  // under their names.
  EXPECT_EQ(read.table.columns, (std::vector<std::string>{"alias", "level", "sysop", "flags3"}));
  // Numbers keep the spelling of the file, so 1.5e2 does not become 150. A null is a cell with an
  // empty text, unlike a member that is left out.
  EXPECT_EQ(cells(read.table), (std::vector<std::vector<std::string>>{
                                   {"S\xC3\xA9n \"x\" \xF0\x9F\x98\x80\n", "-5", "true", "-"},
                                   {"B/", "1.5e2", "-", ""},
                                   {"-", "-", "-", "-"}}));
  // The type is kept beside the text because the text alone cannot tell the number -5 from a
  // string "-5".
  EXPECT_EQ(read.table.rows[0].cells[1]->type, Cell::Type::number);
  EXPECT_EQ(read.table.rows[0].cells[2]->type, Cell::Type::boolean);
  EXPECT_EQ(read.table.rows[1].cells[3]->type, Cell::Type::null);
  EXPECT_EQ(userload::row_label(read.table, read.table.rows[1]), "row 2 (line 3)");
  // An array without users is no fault, whereas an empty CSV text fails for want of its header.
  EXPECT_TRUE(userload::read_json("[]").ok);
}

TEST(UserloadJson, Faults) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"{}", "line 1: expected the file starts with '[', the array of users"},
      {"[{\"a\": 1}", "line 1: expected ',' or ']' after a user's object"},
      {"[{\"a\": 1} {\"a\": 2}]", "line 1: expected ',' or ']' after a user's object"},
      {"[{\"a\" 1}]", "line 1: expected ':' after a member name"},
      {"[{\"a\": [1]}]", "line 1: the value of a is an array; a value is a string, a number, true, false or null"},
      {"[{\"a\": \"x\ny\"}]", "line 1: a control character inside a string (write it as a \\u escape)"},
      {"[{\"a\": \"\\ud800\"}]", "line 1: a \\u escape of a high surrogate without its low surrogate"},
      {"[{\"a\": \"\\udc00\"}]", "line 1: a \\u escape of a lone low surrogate"},
      {"[{\"a\": \"\\x\"}]", "line 1: an unknown escape \\x in a string"},
      {"[{\"a\": 01}]", "line 1: expected ',' or '}' after a member"},
      {"[{\"a\": -}]", "line 1: a number without digits"},
      {"[]\n x", "line 2: text after the end of the array"},
      {"[{\"a\": tru}]", "line 1: expected the value of a"},
  };
  for (const Case& c : cases) {
    const ReadResult read = userload::read_json(c.text);
    EXPECT_FALSE(read.ok) << c.text;
    EXPECT_EQ(read.error, c.error) << c.text;
  }
  // A repeated member is a fault of its row, not of the syntax: the read stays ok and the table
  // carries the error.
  const ReadResult twice = userload::read_json("[{\"a\": 1, \"a\": 2}]");
  ASSERT_TRUE(twice.ok);
  EXPECT_EQ(twice.table.errors,
            (std::vector<std::string>{"row 1 (line 1), column a: the column is given twice in one object"}));
}

TEST(UserloadText, EveryCodePage437ByteComesBackFromItsUtf8) {
  std::string all;
  // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
  // The string also holds the NUL byte, so neither conversion may stop at it.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string why;
  // The way back can only succeed if the 256 bytes become 256 different characters; two bytes
  // sharing one would return as the same byte.
  const std::optional<std::string> back = userload::utf8_to_cp437(conv::cp437_to_utf8(all), why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(*back, all);
}

TEST(UserloadText, NotUtf8OrNotInCodePage437) {
  struct Case {
    std::string text;
    std::string why;
  };
  // Positions count from 1. Faulty UTF-8 is reported by byte, at the first byte of the bad
  // sequence; a character outside the code page is reported by character: the euro sign is
  // character 2 although it starts at byte 3.
  const std::vector<Case> cases = {
      {"a\xC0\x80", "is not UTF-8 text (byte 0xc0 at byte 2)"},          // overlong NUL
      {"\xED\xA0\x80", "is not UTF-8 text (byte 0xed at byte 1)"},       // a surrogate
      {"ab\xE2\x82", "is not UTF-8 text (byte 0xe2 at byte 3)"},         // cut short
      {"\xF4\x90\x80\x80", "is not UTF-8 text (byte 0xf4 at byte 1)"},   // beyond U+10FFFF
      {"\x80", "is not UTF-8 text (byte 0x80 at byte 1)"},
      {"\xC3\xA9\xE2\x82\xAC",
       "character 2, U+20AC '\xE2\x82\xAC', is not in code page 437, the character set of the record"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(userload::utf8_to_cp437(c.text, why)) << c.why;
    EXPECT_EQ(why, c.why);
  }
  // Long texts are cut to 60 characters, with dots for the rest. A quote or control character is
  // written as \x and two hex digits, so the quotes around the text stay unambiguous.
  EXPECT_EQ(userload::quoted_for_message(std::string(70, 'x')), "\"" + std::string(60, 'x') + "...\"");
  EXPECT_EQ(userload::quoted_for_message("a\"\x01"), "\"a\\x22\\x01\"");
}

TEST(SlotValues, RangesFollowTheSlotsWidthAndKind) {
  using conv::Slot;
  struct Case {
    Slot slot;
    // 64 bits wide, since 4294967295 does not fit a signed 32-bit number.
    int64_t min;
    int64_t max;
  };
  // A minus sign takes one place of the slot: five places hold 99999 but only -9999. Where the
  // places would allow more, the number type is the limit, as with 2147483647. The flag slots hold
  // 26 bits, 0x3ffffff, and a text slot has the range 0 to 0.
  const std::vector<Case> cases = {
      {Slot::level, -9, 99},
      {Slot::logons, -9999, 99999},
      {Slot::extra_number2, -999999999, 2147483647},
      {Slot::upload_bytes, 0, 4294967295},
      {Slot::aux_code1, 0, 0xff},
      {Slot::aux_word1, 0, 0xffff},
      {Slot::last_on, 0, 0xffffffff},
      {Slot::flags1, 0, 0x3ffffff},
      {Slot::restrictions, 0, 0x3ffffff},
      {Slot::alias, 0, 0},
  };
  for (const Case& c : cases) {
    const conv::SlotRange range = conv::slot_range(c.slot);
    EXPECT_EQ(range.min, c.min) << conv::slot_layout(c.slot).name;
    EXPECT_EQ(range.max, c.max) << conv::slot_layout(c.slot).name;
  }
}

TEST(SlotValues, NumbersAndTextsStoredAsTheWriterStoresThem) {
  conv::UserImage image{};
  // The image is captured by reference, so each call sees the bytes as the latest put left them.
  const auto slot_bytes = [&](conv::Slot slot) {
    const conv::SlotLayout& layout = conv::slot_layout(slot);
    return std::string(image.begin() + layout.offset, image.begin() + layout.offset + layout.width);
  };
  conv::put_slot_number(image, conv::Slot::logons, -7);
  // The number stands at the left and 0x03 fills the rest of the five bytes.
  EXPECT_EQ(slot_bytes(conv::Slot::logons), "-7\x03\x03\x03");
  conv::put_slot_number(image, conv::Slot::last_on, 4294967295);
  // This slot is written in hex: the largest value takes exactly eight digits and leaves nothing
  // to fill.
  EXPECT_EQ(slot_bytes(conv::Slot::last_on), "ffffffff");
  conv::put_slot_number(image, conv::Slot::flags1, 5);
  EXPECT_EQ(slot_bytes(conv::Slot::flags1), "5" + std::string(7, '\x03'));
  conv::put_slot_number(image, conv::Slot::upload_bytes, 4294967295);
  EXPECT_EQ(slot_bytes(conv::Slot::upload_bytes), "4294967295");
  conv::put_slot_bytes(image, conv::Slot::handle, "ABCDEFGHIJ");
  // A text longer than its slot is cut to the width, here ten letters to eight.
  EXPECT_EQ(slot_bytes(conv::Slot::handle), "ABCDEFGH");
  conv::put_slot_bytes(image, conv::Slot::sex, "\x03");
  EXPECT_EQ(slot_bytes(conv::Slot::sex), "\x03");
  conv::put_slot_empty(image, conv::Slot::flags3);
  EXPECT_EQ(slot_bytes(conv::Slot::flags3), std::string(8, '\x03'));
}

}  // namespace

namespace {

// A file is read through a 64 KiB buffer: a CR LF, a doubled quote and a separator that
// straddle its end read as they do in memory.
TEST(UserloadFileInput, ReadsAcrossTheBufferAsFromMemory) {
  const support::ScratchDir scratch;
  // The byte at 65535, the last of the first buffer, is the CR, then each byte before it.
  for (std::size_t shift = 0; shift < 11; ++shift) {
    SCOPED_TRACE(shift);
    std::string text = "alias;password;comment\r\n";
    // Counts the filler rows, for the expected number of users below.
    int row = 0;
    // The margin of 40 leaves room for the last filler row, 20 bytes at most, and the 10 bytes of
    // fixed text below, so the count of x is never negative: it lies between 10 and 29.
    while (text.size() < 65536 - 40 - shift) {
      text += "User " + std::to_string(row++) + ";PW;plain\r\n";
    }
    // The 10 is the length of the text from the first semicolon to the closing quote, which puts
    // the CR at 65535 - shift.
    text += std::string(65535 - shift - 10 - text.size(), 'x') + ";PW;\"a\"\"b\"\r\nLast;PW;z\r\n";
    ASSERT_EQ(text[65535 - shift], '\r');
    const std::string path = scratch.file("users.csv");
    support::write_file(path, text);
    // The input reads through this handle, so it may be closed only after load_files has returned.
    conv::FileHandle handle = conv::open_read_only(path);
    ASSERT_TRUE(handle.is_open());
    userload::ByteInput file_input(handle);
    // A named object because the span below only points at it.
    const userload::InputFile file{"users.csv", &file_input};
    userload::LoadOptions options;
    options.cut = true;  // the filler alias may be longer than its slot
    const userload::LoadResult from_file =
        userload::load_files(std::span<const userload::InputFile>(&file, 1), options);
    conv::close_file(handle);
    const userload::LoadResult from_memory = userload::load_text("users.csv", text, options);
    ASSERT_TRUE(from_file.ok()) << (from_file.errors.empty() ? from_file.syntax_error : from_file.errors[0]);
    // The two rows beyond the filler are the one of x and the one of Last; the header is no user.
    EXPECT_EQ(from_file.users, static_cast<std::size_t>(row) + 2);
    EXPECT_EQ(from_file.user_dat, from_memory.user_dat);
    // Each user takes 834 bytes. The size is asserted because the next check steps back two
    // records from the end.
    ASSERT_EQ(from_file.user_dat.size(), (static_cast<std::size_t>(row) + 2) * 834);
    // The comment of the row before the last: a"b, its doubled quote read whole.
    EXPECT_EQ(std::string(from_file.user_dat.end() - 834 - 834 + 122, from_file.user_dat.end() - 834 - 834 + 125), "a\"b");
    EXPECT_EQ(from_file.names, from_memory.names);
  }
}

}  // namespace
