/*
 * Turns typed millimetre text into the 32-bit values that machine commands carry, and refuses a
 * value that does not fit rather than wrapping it. layerLengthTooLong reads the edit digit by
 * digit, so an over-long length is reported instead of being read as 0.
 */
#include "technician/lengthEntry.h"

#include "technician/typedNumber.h"

#include <cmath>
#include <limits>

std::optional<std::int32_t> millimetresToNano(const std::wstring& text)
{
    const std::optional<double> mm = typedDecimal(text);
    if (!mm)
        return std::nullopt;
    // Truncation goes toward zero: '1.9999999' mm gives 1999999 nm, and '-0.0000005' gives 0.
    const double nano = std::trunc(*mm * 1000000.0);
    if (!(nano >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
          nano <= static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return std::nullopt;
    return static_cast<std::int32_t>(nano);
}

std::optional<std::int32_t> relativeMoveNano(const std::wstring& stepText, int sign)
{
    const std::optional<std::int32_t> step = millimetresToNano(stepText);
    if (!step)
        return std::nullopt;
    // Only negating the smallest int32 can overflow. -2147483648 turned positive gives 2147483648,
    // which is above the maximum and is refused.
    const std::int64_t distance = static_cast<std::int64_t>(*step) * (sign < 0 ? -1 : 1);
    if (distance > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(distance);
}

std::int32_t layerLengthMm(const std::wstring& text)
{
    const std::optional<std::int64_t> mm = typedWholeNumber(text);
    if (!mm || *mm < 0 || *mm > maxLayerLengthMm)
        return 0;
    return static_cast<std::int32_t>(*mm);
}

bool layerLengthTooLong(const std::wstring& text)
{
    // Read as layerLengthMm reads it, but without its 64-bit bound: more
    // digits are only a longer length.
    constexpr const wchar_t* blanks = L" \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return false;
    const std::size_t end = text.find_last_not_of(blanks) + 1;
    std::size_t at = text[first] == L'+' ? first + 1 : first;
    if (at == end || text.find_first_not_of(L"0123456789", at) < end)
        return false;
    std::int64_t mm = 0;
    for (; at < end; ++at) {
        mm = mm * 10 + (text[at] - L'0');
        // Stopping at the first value past 2147 keeps the sum small however many digits follow:
        // '99999999999999999999' returns true at its fourth digit, where the sum is 9999.
        if (mm > maxLayerLengthMm)
            return true;
    }
    return false;
}
