// The power value rule: which texts are ADIF Numbers of watts, and the text
// each is written as.
#include <gtest/gtest.h>

#include <string>

#include "powernumber.h"

namespace {

using norvane::ReadPower;
using norvane::TPowerFault;

// One row of the table. A row that expects a fault leaves text empty, because the test compares it
// only when fault is None.
struct TPowerCase {
  const char* name;
  std::string typed;
  // Handed to ReadPower as its second argument. With ',' both "0,5" and "0.5" read as "0.5", while
  // with '.' the text "0,5" gives DecimalComma.
  char separator;
  TPowerFault fault;
  std::string text;  // the canonical text, when accepted
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TPowerCase.
void PrintTo(const TPowerCase& c, std::ostream* os) { *os << c.name; }

class PowerNumber : public testing::TestWithParam<TPowerCase> {};

TEST_P(PowerNumber, ReadsAsAnAdifNumber) {
  const TPowerCase& c = GetParam();
  const auto reading = ReadPower(c.typed, c.separator);
  EXPECT_EQ(reading.fault, c.fault);
  // A refused text must leave reading.text empty: "2147483648" gives TooLarge and no digits.
  EXPECT_EQ(reading.text, c.fault == TPowerFault::None ? c.text : "");
  if (reading.Ok()) {  // the written text reads back as itself, in any window
    // The written text must be a fixed point: "007.5" is written as "7.5", and "7.5" must read as
    // "7.5" again, both with no separator given and with a comma, since a point counts in either
    // case.
    EXPECT_EQ(ReadPower(reading.text).text, reading.text);
    EXPECT_EQ(ReadPower(reading.text, ',').text, reading.text);
  }
}

// The name of each row becomes part of its test's name, so it must be unique and hold only
// letters, digits or underscores. The rows around 2147483647 pin the upper bound: ".000" behind it
// passes and keeps its zeros, ".001" is TooLarge.
INSTANTIATE_TEST_SUITE_P(
    Table, PowerNumber,
    testing::Values(
        TPowerCase{"Whole", "5", '.', TPowerFault::None, "5"},
        TPowerCase{"Hundred", "100", '.', TPowerFault::None, "100"},
        TPowerCase{"Zero", "0", '.', TPowerFault::None, "0"},
        TPowerCase{"QrpHalfWatt", "0.5", '.', TPowerFault::None, "0.5"},
        TPowerCase{"NoWholePart", ".5", '.', TPowerFault::None, "0.5"},
        TPowerCase{"Milliwatts", "0.005", '.', TPowerFault::None, "0.005"},
        TPowerCase{"TrailingZeroAsTyped", "100.0", '.', TPowerFault::None, "100.0"},
        TPowerCase{"PointWithoutDecimals", "5.", '.', TPowerFault::None, "5"},
        TPowerCase{"LeadingZeros", "007.5", '.', TPowerFault::None, "7.5"},
        TPowerCase{"Blanks", " 7 ", '.', TPowerFault::None, "7"},
        TPowerCase{"Largest", "2147483647", '.', TPowerFault::None, "2147483647"},
        TPowerCase{"LargestWithZeroDecimals", "2147483647.000", '.', TPowerFault::None, "2147483647.000"},
        TPowerCase{"CommaWhereTheUserWritesOne", "0,5", ',', TPowerFault::None, "0.5"},
        TPowerCase{"PointWhereTheUserWritesAComma", "0.5", ',', TPowerFault::None, "0.5"},
        TPowerCase{"CommaWhereOnlyThePointCounts", "0,5", '.', TPowerFault::DecimalComma, ""},
        TPowerCase{"Unit", "10W", '.', TPowerFault::NotANumber, ""},
        TPowerCase{"Minus", "-1", '.', TPowerFault::NotANumber, ""},
        TPowerCase{"Plus", "+1", '.', TPowerFault::NotANumber, ""},
        TPowerCase{"Exponent", "1e3", '.', TPowerFault::NotANumber, ""},
        TPowerCase{"TwoPoints", "1.2.3", '.', TPowerFault::NotANumber, ""},
        TPowerCase{"LonePoint", ".", '.', TPowerFault::NotANumber, ""},
        TPowerCase{"SignsOnly", "5-+-", '.', TPowerFault::NotANumber, ""},
        TPowerCase{"Empty", "", '.', TPowerFault::Empty, ""},
        TPowerCase{"BlanksOnly", "  ", '.', TPowerFault::Empty, ""},
        TPowerCase{"FourDecimals", "0.0005", '.', TPowerFault::TooManyDecimals, ""},
        TPowerCase{"OverTheLargest", "2147483648", '.', TPowerFault::TooLarge, ""},
        TPowerCase{"LargestAndABit", "2147483647.001", '.', TPowerFault::TooLarge, ""},
        TPowerCase{"ManyDigits", "99999999999999999999999", '.', TPowerFault::TooLarge, ""}),
    [](const testing::TestParamInfo<TPowerCase>& info) { return std::string(info.param.name); });

}  // namespace
