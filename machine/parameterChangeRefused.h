// What the technician is told when a parameter change could not be given
// to the machine because its link is down: the device then changed nothing
// (memory, files, page), and the box says both halves of that.
#pragma once

inline constexpr wchar_t parameterChangeRefusedText[] = L"The machine is not connected. Nothing was changed.";

// The error box with that text.
void sayParameterChangeRefused();

// What the technician is told when the link went between the moment a
// change was asked for and the moment it was to go out: the change, or what
// was left of it, never reached the machine, while what went out before
// is read back from the machine when the link is up again.
inline constexpr wchar_t parameterChangeLostText[] = L"The link to the machine was lost. The change was not sent.";

// The error box with that text.
void sayParameterChangeLost();
