// Numbers as a technician types them into the program's fields. A field
// counts only when its whole text is one number: blanks may stand around
// it, and '.' is the decimal sign whatever the locale. So '1,5', '12abc',
// '1.5.2', 'abc' and an empty field hold no number: nothing is read from
// the front of such a text, and it never stands for 0. A typo then moves
// nothing and stores nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

// A decimal number ('7', '-0.5', '100.5', '.5', '1e3'). A number too large
// for a double is an infinity of its sign, which every range check refuses.
std::optional<double> typedDecimal(const std::wstring& text);

// A whole number in decimal digits, with an optional sign ('12', '-3');
// nothing when it does not fit in 64 bits.
std::optional<std::int64_t> typedWholeNumber(const std::wstring& text);

// A parameter's text: one number as the parameters read it (a text with a
// lower-case 'x' anywhere is an integer whose base comes from its prefix,
// "0x1f"; any other a decimal number), followed at most by `unit`, the unit
// the list shows after the parameter's values ("mm", " sec"), so that a
// shown value taken back as it stands ('1.5mm', '0.6 sec') still counts.
bool isNumberWithUnit(const std::wstring& text, const std::wstring& unit);

// What follows the number of a shown value: "mm" of "1.5mm", " sec" of
// "0.6 sec", nothing of "-4095" or "0x1f".
std::wstring unitAfterNumber(const std::wstring& shown);
