// USERLOAD's readers and loader over arbitrary bytes, read as CSV and as JSON. Whatever loads
// without an error must be a sound user base: whole records and entries, one entry a record,
// and no fault that USERDUMP --check would find. An error stops the load with at most the
// limit of messages listed and nothing written.
#include <cstdint>
#include <string>
#include <string_view>

#include "convcore/user_dat.h"
#include "convcore/user_record.h"
#include "fuzz_support.h"
#include "input_table.h"
#include "load.h"

namespace {

void check_read(const userload::ReadResult& read) {
  if (!read.ok) fuzz::check(!read.error.empty(), "a file that cannot be read without a reason");
}

void load_and_check(std::string_view text, bool cut) {
  userload::LoadOptions options;
  options.cut = cut;
  options.no_passwords = !cut;
  options.config.flag_set3 = 0x15;
  options.config.default_main_level = 30;
  const userload::LoadResult result = userload::load_text("fuzz", text, options);
  fuzz::check(result.errors.size() <= options.error_limit, "more errors listed than the limit");
  fuzz::check(result.errors.size() <= result.error_count, "errors listed but not counted");
  if (!result.ok()) return;
  fuzz::check(result.users > 0 && result.users <= userload::kMaxUsers, "a load of no or too many users");
  fuzz::check(result.user_dat.size() == result.users * conv::kUserRecordSize, "USER.DAT of the wrong size");
  fuzz::check(result.names.size() == result.users, "not one name entry a record");
  conv::LoadedFile user_dat{"USER.DAT", true, "", result.user_dat};
  conv::LoadedFile name_dat{"NAME.DAT", true, "", {}};
  for (const std::string& name : result.names) {
    const auto entry = conv::name_entry(name);
    name_dat.bytes.insert(name_dat.bytes.end(), entry.begin(), entry.end());
  }
  const std::vector<conv::Problem> problems = conv::check_user_files(user_dat, name_dat);
  fuzz::check(problems.empty(), problems.empty() ? "" : "a loaded base has a fault: " + problems[0].text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool cut = size % 2 == 1;
  check_read(userload::read_csv(text));
  check_read(userload::read_json(text));
  load_and_check(text, cut);
  load_and_check(text, !cut);
  return 0;
}
