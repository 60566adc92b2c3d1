/*
 * Builds Notepad's message-box texts, adding the system's error text to a message, and shows them.
 */
#include "standins/notepad/notepadBox.h"

#include "machine/systemInfo.h"
#include "platform/lastError.h"
#include "platform/messageBoxHook.h"

std::wstring withErrorText(const std::wstring& text, DWORD error)
{
    if (error == 0)
        return text;
    // lastErrorText reads the last error, so the code is set first.
    setLastError(error);
    return text + L"\r\nError: " + lastErrorText();
}

void showNotepadBox(const std::wstring& text, unsigned iconStyle)
{
    showMessageBox(HWND(0), text, L"Notepad", MB_OK | iconStyle);
}
