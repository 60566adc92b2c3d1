// Lengths as a technician types them on the Motors and Processes pages,
// turned into the nanometres the machine commands carry. A text that is not
// one number as a whole ('1,5', '12abc', an empty edit; see typedNumber.h)
// gives no length, so a typo sends nothing rather than a length cut from
// the front of the text or 0. The machine takes 32-bit lengths: a typed
// value whose nanometres do not fit is refused too, rather than sent
// wrapped (2500 mm would otherwise reach the printer as a move of about
// -2147 mm).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

// A millimetre edit read as one decimal number, times 1,000,000 truncated
// toward zero. Nothing when the text is no number or the result does not
// fit in a signed 32-bit value.
std::optional<std::int32_t> millimetresToNano(const std::wstring& text);

// An arrow's relative move: the step edit's length, turned toward `sign`
// (+1 or -1). Nothing when the step is no length, or when its move does not
// fit in 32 bits either (-2147.483648 mm fits, its opposite does not).
std::optional<std::int32_t> relativeMoveNano(const std::wstring& stepText, int sign);

// The longest layer length the machine can be sent, in whole millimetres
// (its nanometres still fit in 32 bits).
inline constexpr std::int32_t maxLayerLengthMm = 2147;

// The layer-length edit read as a signed whole number of millimetres: 0
// when it is not one (empty, other characters, too many digits) and when it
// lies above maxLayerLengthMm; the callers act only on a positive result.
std::int32_t layerLengthMm(const std::wstring& text);

// The layer-length edit holds a whole number of millimetres above
// maxLayerLengthMm (however many digits it has): a length the machine
// cannot be sent, which is refused aloud rather than passed over.
bool layerLengthTooLong(const std::wstring& text);
