/*
 * Decodes one USER.DAT record image into the plain fields of a UserFields, slot by slot through
 * the core's slot functions; the index is passed in and also decides whether the record is the
 * sysop's.
 */
#include "user_files.h"

namespace userdump {

using conv::Slot;

UserFields read_fields(std::span<const uint8_t> image, int32_t index) {
  UserFields f;
  f.index = index;
  f.sysop = index == 0;
  f.alias = conv::slot_text(image, Slot::alias);
  f.real_name = conv::slot_text(image, Slot::real_name);
  f.handle = conv::slot_text(image, Slot::handle);
  f.location = conv::slot_text(image, Slot::location);
  f.level = conv::slot_number(image, Slot::level);
  f.xfer_level = conv::slot_number(image, Slot::xfer_level);
  f.logons = conv::slot_number(image, Slot::logons);
  f.uploads = conv::slot_number(image, Slot::uploads);
  f.downloads = conv::slot_number(image, Slot::downloads);
  // A time the core does not give stays unset, which keeps it apart from 0, the value for no date.
  const auto time_of = [&](Slot slot) -> SlotNumber {
    const std::optional<int32_t> t = conv::slot_time(image, slot);
    return t ? SlotNumber(*t) : std::nullopt;
  };
  f.last_on = time_of(Slot::last_on);
  f.first_on = time_of(Slot::first_on);
  f.flags1 = conv::slot_number(image, Slot::flags1);
  f.flags2 = conv::slot_number(image, Slot::flags2);
  f.flags3 = conv::slot_number(image, Slot::flags3);
  f.flags4 = conv::slot_number(image, Slot::flags4);
  f.exemptions = conv::slot_number(image, Slot::exemptions);
  f.restrictions = conv::slot_number(image, Slot::restrictions);
  f.misc = conv::slot_number(image, Slot::misc);
  // Tests the stored text, since a missing number alone does not tell an empty slot from a damaged
  // one; both slots must be empty.
  f.flags34_unused = conv::slot_text(image, Slot::flags3).empty() &&
                     conv::slot_text(image, Slot::flags4).empty();
  return f;
}

}  // namespace userdump
