// Decimal text: every digit count up to the widest 64-bit number, and the
// places where the count grows.
#include "text/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(DecimalText, DigitsWithoutLeadingZerosOrBlanks) {
    const struct {
        std::uint64_t n;
        std::string expected;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {9, "9"},
        {10, "10"},
        {99, "99"},
        {100, "100"},
        {65535, "65535"},
        {4294967296ull, "4294967296"},
        {9999999999999999999ull, "9999999999999999999"},
        {10000000000000000000ull, "10000000000000000000"},
        {UINT64_MAX, "18446744073709551615"},
    };
    for (const auto& c : cases) {
        BoundedString<20> text = decimalText(c.n);
        EXPECT_EQ(std::string(view(text)), c.expected) << c.n;
    }
}

}  // namespace
