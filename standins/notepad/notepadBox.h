// Notepad's boxes: caption "Notepad", shown through the platform's
// message-box hook, so that the program shows them as real boxes and tests
// answer them.
#pragma once
#include "platform/winConstants.h"

#include <string>

// The text, and under it "Error: " and the system's text of the error; the
// text alone for error 0.
std::wstring withErrorText(const std::wstring& text, DWORD error);
// A notice with an OK button and the icon of the style.
void showNotepadBox(const std::wstring& text, unsigned iconStyle);
