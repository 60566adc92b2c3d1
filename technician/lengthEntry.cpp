#include "technician/lengthEntry.h"

#include "technician/typedNumber.h"

#include <cmath>
#include <limits>

std::optional<std::int32_t> millimetresToNano(const std::wstring& text)
{
    const std::optional<double> mm = typedDecimal(text);
    if (!mm)
        return std::nullopt;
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
