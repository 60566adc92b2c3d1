// What the technician is told when a parameter change could not be given
// to the machine because its link is down: the device then changed nothing
// (memory, files, page), and the box says both halves of that.
#pragma once

inline constexpr wchar_t parameterChangeRefusedText[] = L"The machine is not connected. Nothing was changed.";

// The error box with that text.
void sayParameterChangeRefused();
