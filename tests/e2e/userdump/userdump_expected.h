// The dump a record should give, worked out from its stored values: its JSON values and CSV
// texts, column by column. Apart from the other support so that only the tests that read JSON
// compile the JSON library.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "e2e/userdump/userdump_support.h"

namespace userdump_test {

using nlohmann::json;

// One column of the dump: its JSON value and its CSV text.
struct ExpectedField {
  std::string name;
  json value;
  std::string csv;
};

std::vector<ExpectedField> expected_fields(const ExpectedUser& u, int index,
                                           const std::optional<std::string>& name_entry,
                                           bool passwords);

json expected_object(const std::vector<ExpectedField>& fields);

std::vector<std::string> expected_row(const std::vector<ExpectedField>& fields);

}  // namespace userdump_test
