#pragma once

#include <cstdint>
#include <string_view>

#include "stamp.h"

// Checks the ADIF-records reader on one input against a model of its own;
// aborts on the first broken rule. `pieces` picks how the bytes are fed in
// uneven chunks.
void CheckAdifRecords(std::string_view bytes, const norvane::TPowerValues& values, std::uint8_t pieces);
