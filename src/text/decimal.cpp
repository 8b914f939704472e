// Numbers as decimal text.
#include "text/decimal.h"

BoundedString<20> decimalText(std::uint64_t n) {
    // The digits are written from the last one back, into a result sized
    // first, so that no position is ever outside the 20 bytes.
    std::size_t count = 1;
    for (std::uint64_t rest = n / 10; rest != 0; rest /= 10) ++count;
    BoundedString<20> digits;
    digits.length = static_cast<std::uint8_t>(count);
    for (std::size_t i = count; i > 0; --i) {
        digits.bytes[i - 1] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return digits;
}
