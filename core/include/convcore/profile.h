// What a converter program tells the driver about itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "convcore/local_dates.h"
#include "convcore/run_config.h"
#include "convcore/source_record.h"

namespace conv {

struct UserRecord;

enum class LevelRule { standard, config_only };
enum class CountRule { by_length, by_length_less_one, header_count, converter_count };
enum class IndexName { alias, real_name };

inline constexpr const char* kStandardSummary =
    "\r\n\r\n%4.4ld users not imported because of inactivity";

struct ConverterProfile {
  const char* program_name = nullptr;  // at most 8 upper-case characters
  const char* title = nullptr;
  const char* usage_title = nullptr;  // nullptr: the usage screen shows `title`
  // The defaults screen follows the title with a single line break, no empty line (the usage
  // and progress screens keep theirs).
  bool defaults_title_single_break = false;
  ConfigSchema config_schema = ConfigSchema::standard;
  LevelRule level_rule = LevelRule::standard;
  const char* main_level_wording = nullptr;
  const char* xfer_level_wording = nullptr;
  const char* count_file_name = nullptr;
  uint16_t record_size = 0;
  CountRule count_rule = CountRule::by_length;
  uint32_t count_offset = 0;  // file offset of the count for CountRule::header_count
  int32_t user_limit = 9000;
  bool count_before_defaults = false;
  IndexName index_name = IndexName::alias;
  bool sysop_reminder = false;
  // The system operator's record (output record 0, whichever source record it came from) gets
  // the initial sysop password (DODA_SYSOP_PASSWORD, or random) instead of the one the reader
  // made: for converters that make up every user's password from what the board shows.
  bool sysop_password_from_setting = false;
  // The reader makes a sysop record with the initial sysop password (fill_sysop_entry).
  bool reads_sysop_password_setting = false;
  // How the reader makes up the passwords of the users, for the note on standard error at the end
  // of a run; nullptr: the users keep their own passwords and no note is given.
  const char* made_up_password_rule = nullptr;
  // Why the reader may give a user a random password in place of the stored one, for the note
  // on standard error at the end of a run; nullptr: it never does.
  const char* replaced_password_reason = nullptr;
  // Printed with the number of passed-over users when there are any; holds one long conversion.
  const char* summary_text = kStandardSummary;
};

// What the count step found: a record count, or that the count file could not be opened.
using CountResult = std::optional<int32_t>;

// What one run keeps from step to step, so that no converter needs state of its own: the source
// files, what the count step found in them, and what the reader found for the inactivity rule.
struct RunContext {
  explicit RunContext(const SourceBackend& source, LocalDates local_dates = LocalDates())
      : sources(source), dates(std::move(local_dates)) {}
  SourceFiles sources;
  // The local midnights the readers' dates convert to, in the zone of the run.
  LocalDates dates;
  // A record size the count step or the layout choice read from the source file; for the
  // length-based count rules it takes the place of the profile's.
  uint32_t record_size = 0;
  int32_t activity_time = 0;  // a time the reader took for the inactivity rule of this user
  // The record layout the count step and the reader use, for a converter whose package wrote
  // more than one: 0 is the layout its profile describes; other values are the converter's own.
  int layout = 0;
  // The name of the layout where it is not the profile's one, as IDENTIFY shows it
  // ("Maximus 3.x (own layout)"); nullptr otherwise.
  const char* layout_name = nullptr;
  // Set by the reader when it gave this user a random password in place of a stored one that
  // cannot be carried over; cleared before every user.
  bool password_replaced = false;
  // The initial password of the system operator's account, decided once per run by the driver
  // (initial_sysop_password); empty for a run whose converter makes no such account.
  std::string sysop_password;
};

struct ConverterOps {
  // Fills the record (already reset by the driver) from source record `index`.
  void (*read_user)(RunContext& run, int32_t index, UserRecord& record) = nullptr;
  // The time the inactivity rule compares, called right after read_user; nullptr means the
  // record's last_on.
  int32_t (*filter_time)(const RunContext& run, const UserRecord& record) = nullptr;
  // A further reason to pass a record over; nullptr means never.
  bool (*is_excluded)(const UserRecord& record) = nullptr;
  // The count step for CountRule::converter_count.
  CountResult (*count_records)(RunContext& run, const ConverterProfile& profile) = nullptr;
  // Decides, once per run and before the count, which record layout the source files hold, and
  // keeps it in the run's context; returns a line for standard error naming the layout, empty
  // when it is the profile's one. nullptr: always the profile's layout.
  std::string (*choose_layout)(RunContext& run, int32_t now) = nullptr;
};

}  // namespace conv
