// Typed lengths: millimetre edits read as decimals, the layer length as
// whole millimetres, both only when the whole text is one number, and both
// refused rather than wrapped when the machine's 32-bit nanometres cannot
// hold them. '.' is the decimal sign in every locale.
#include "technician/lengthEntry.h"
#include "tests/support/commaDecimalLocale.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Runs the checks in the C locale, then again in a comma-decimal one.
void inEveryLocale(const std::function<void()>& checks)
{
    checks();
    SCOPED_TRACE("comma-decimal locale");
    const commaDecimalLocale_t comma;
    checks();
}

}  // namespace

TEST(LengthEntry, MillimetresToNanometres)
{
    struct case_t {
        const wchar_t* text;
        std::optional<std::int32_t> nano;
    };
    const case_t cases[] = {
        {L"10", 10000000},
        {L"-20", -20000000},
        {L"100.5", 100500000},
        {L"  7.25 ", 7250000},  // blanks around the number
        {L".5", 500000},
        {L"0.0000019", 1},  // truncated toward zero
        {L"-0.0000019", -1},
        {L"2147", 2147000000},
        {L"2148", std::nullopt},
        {L"-2148", std::nullopt},
        {L"1e3", 1000000000},
        {L"1e999", std::nullopt},
        {L"-1e999", std::nullopt},
        // Not one number: nothing, neither what its front reads nor 0.
        {L"abc", std::nullopt},
        {L"", std::nullopt},
        {L"  ", std::nullopt},
        {L"12,5", std::nullopt},
        {L"1,5", std::nullopt},
        {L"12abc", std::nullopt},
        {L"7.25mm", std::nullopt},
        {L"1.5.2", std::nullopt},
        {L"1 5", std::nullopt},
        {L"1e", std::nullopt},
        {L"0x10", std::nullopt},
        {L"-", std::nullopt},
        {L".", std::nullopt},
    };
    inEveryLocale([&] {
        for (const case_t& c : cases)
            EXPECT_EQ(millimetresToNano(c.text), c.nano) << c.text;
    });
}

TEST(LengthEntry, LayerLengthInWholeMillimetres)
{
    // tooLong: a whole number of millimetres the machine cannot be sent,
    // which the edit refuses aloud.
    struct case_t {
        const wchar_t* text;
        std::int32_t mm;
        bool tooLong;
    };
    const case_t cases[] = {
        {L"5", 5, false},
        {L"0", 0, false},
        {L"", 0, false},
        {L"-5", 0, false},
        {L"12a", 0, false},
        {L"2147", 2147, false},
        {L"2148", 0, true},
        {L"2147483647", 0, true},
        {L"99999999999", 0, true},
        {L" 90", 90, false},
        {L"90 ", 90, false},
        {L"1,5", 0, false},
        {L"1.5", 0, false},
        {L"99999999999999999999", 0, true},
        {L" +0002148 ", 0, true},
        {L"0002147", 2147, false},
        {L"-99999999999999999999", 0, false},
        {L"99999999999999999999a", 0, false},
        {L"2148.5", 0, false},
    };
    inEveryLocale([&] {
        for (const case_t& c : cases) {
            EXPECT_EQ(layerLengthMm(c.text), c.mm) << c.text;
            EXPECT_EQ(layerLengthTooLong(c.text), c.tooLong) << c.text;
        }
    });
}
