/*
 * Turns the Run Tests page's raw inputs into decisions. The building gate reads the status flags.
 * readInteger narrows a typed whole number to 32 bits, and repeatCount and blockRefusal both build
 * on it, so every edit text is judged by one parse.
 */
#include "technician/pages/testRules.h"

#include "technician/typedNumber.h"

#include <limits>

std::optional<std::wstring> testRules_t::buildingRefusal(int testId, std::uint32_t statusFlags)
{
    // The knife and pens-taking tests pass whatever the flags say; any other test passes only
    // while bit 9 is clear.
    if (testId == cuttingKnifeTest || testId == pensTakingTest || (statusFlags & buildingFlag) == 0)
        return std::nullopt;
    if ((statusFlags & modelOnTableFlag) != 0)
        return std::wstring(L"Please remove previous model first.");
    return std::wstring(L"The machine is already building a model.");
}

std::optional<std::int32_t> testRules_t::readInteger(const std::wstring& text)
{
    const std::optional<std::int64_t> value = typedWholeNumber(text);
    // The parse runs in 64 bits, so a typed 3000000000 is seen as too large and refused rather
    // than wrapped.
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::int32_t testRules_t::repeatCount(const std::wstring& text)
{
    const std::optional<std::int32_t> count = readInteger(text);
    // Zero, negatives and unreadable text all fall back to 8: '0' gives 8, '3' gives 3.
    return count && *count >= 1 ? *count : defaultRepeats;
}

std::optional<std::wstring> testRules_t::blockRefusal(const std::wstring& layers,
                                                      const std::wstring& lengthMm)
{
    // A text that is no number counts as 0, as the edits read it.
    const std::int32_t layerCount = readInteger(layers).value_or(0);
    if (layerCount < 1 || layerCount > maxBlockLayers)
        return std::wstring(L"Invalid number of layers specified.");
    const std::int32_t length = readInteger(lengthMm).value_or(0);
    if (length <= 0 || length > maxBlockLengthMm)
        return std::wstring(L"Invalid model length specified.");
    return std::nullopt;
}
