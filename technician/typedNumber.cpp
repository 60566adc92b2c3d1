#include "technician/typedNumber.h"

#include "machine/wstr.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace {

bool isBlank(wchar_t ch)
{
    return ch == L' ' || ch == L'\t' || ch == L'\n' || ch == L'\v' || ch == L'\f' || ch == L'\r';
}

// A digit of base 8, 10 or 16.
bool isDigitOf(wchar_t ch, int base)
{
    if (base == 16 && ((ch >= L'a' && ch <= L'f') || (ch >= L'A' && ch <= L'F')))
        return true;
    return ch >= L'0' && ch < L'0' + std::min(base, 10);
}

std::size_t skipBlanks(const std::wstring& text, std::size_t at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

std::size_t skipDigits(const std::wstring& text, std::size_t at, int base)
{
    while (at < text.size() && isDigitOf(text[at], base))
        ++at;
    return at;
}

std::size_t skipSign(const std::wstring& text, std::size_t at)
{
    return at < text.size() && (text[at] == L'+' || text[at] == L'-') ? at + 1 : at;
}

// Where a decimal number that starts at `from` ends: a sign, digits with at
// most one '.', and an exponent when digits follow its 'e'. `from` when no
// digit stands there.
std::size_t decimalEnd(const std::wstring& text, std::size_t from)
{
    const std::size_t digits = skipSign(text, from);
    std::size_t end = skipDigits(text, digits, 10);
    bool any = end > digits;
    if (end < text.size() && text[end] == L'.') {
        const std::size_t fraction = skipDigits(text, end + 1, 10);
        any = any || fraction > end + 1;
        end = fraction;
    }
    if (!any)
        return from;
    if (end < text.size() && (text[end] == L'e' || text[end] == L'E')) {
        const std::size_t exponent = skipSign(text, end + 1);
        const std::size_t exponentEnd = skipDigits(text, exponent, 10);
        if (exponentEnd > exponent)
            end = exponentEnd;
    }
    return end;
}

// Where an integer with a base prefix ends, read as the parameters read it:
// a sign, then "0x" and hexadecimal digits, a '0' and octal digits, or
// decimal digits. `from` when no digit stands there.
std::size_t prefixedIntegerEnd(const std::wstring& text, std::size_t from)
{
    const std::size_t at = skipSign(text, from);
    if (at < text.size() && text[at] == L'0') {
        if (at + 2 < text.size() && (text[at + 1] == L'x' || text[at + 1] == L'X') && isDigitOf(text[at + 2], 16))
            return skipDigits(text, at + 2, 16);
        return skipDigits(text, at, 8);
    }
    const std::size_t end = skipDigits(text, at, 10);
    return end > at ? end : from;
}

std::size_t parameterNumberEnd(const std::wstring& text, std::size_t from)
{
    return text.find(L'x') != std::wstring::npos ? prefixedIntegerEnd(text, from) : decimalEnd(text, from);
}

std::wstring withoutBlanksAround(const std::wstring& text)
{
    const std::size_t first = skipBlanks(text, 0);
    std::size_t last = text.size();
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

}  // namespace

std::optional<double> typedDecimal(const std::wstring& text)
{
    const std::size_t start = skipBlanks(text, 0);
    const std::size_t end = decimalEnd(text, start);
    if (end == start || skipBlanks(text, end) != text.size())
        return std::nullopt;
    // The text is a plain decimal number now, which the C reader takes whole
    // (and turns into an infinity when it is too large).
    return parseDoubleAnsi(text.substr(start, end - start));
}

std::optional<std::int64_t> typedWholeNumber(const std::wstring& text)
{
    std::size_t at = skipBlanks(text, 0);
    const bool negative = at < text.size() && text[at] == L'-';
    at = skipSign(text, at);
    const std::size_t end = skipDigits(text, at, 10);
    if (end == at || skipBlanks(text, end) != text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; at < end; ++at) {
        const int digit = text[at] - L'0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

bool isNumberWithUnit(const std::wstring& text, const std::wstring& unit)
{
    const std::size_t start = skipBlanks(text, 0);
    const std::size_t end = parameterNumberEnd(text, start);
    if (end == start)
        return false;
    const std::wstring rest = withoutBlanksAround(text.substr(end));
    return rest.empty() || rest == withoutBlanksAround(unit);
}

std::wstring unitAfterNumber(const std::wstring& shown)
{
    return shown.substr(parameterNumberEnd(shown, skipBlanks(shown, 0)));
}
