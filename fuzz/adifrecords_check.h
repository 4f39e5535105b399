// The fuzz target's own model of the ADIF-records rule, written apart from
// the reader it checks (see adifrecords_check.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stamp.h"

// Checks the ADIF-records reader on one input against a model of its own;
// aborts on the first broken rule. `pieces` picks how the bytes are fed in
// uneven chunks.
void CheckAdifRecords(std::string_view bytes, const norvane::TPowerValues& values, std::uint8_t pieces);

// A field of a text read by ADIF's tags from its start, as the model reads
// them: its name as written and where its data lies ([data, to); a field
// cut short by the end of the text ends there).
struct TModelField {
  std::string name;
  std::size_t data = 0;
  std::size_t to = 0;
};
std::vector<TModelField> ModelFields(std::string_view s);
