// "NOTEPAD.EXE /p": the file printed as it is, page after page, on the
// printer of platform.conf, without a dialog.
#pragma once
#include <string>

// True when the document went out whole. Otherwise nothing is left of it
// and `failure` says why: the file did not open, the printer cannot be
// reached, or its PDF file could not be written (with the system's error
// text).
bool printTextFile(const std::wstring& path, std::wstring& failure);
