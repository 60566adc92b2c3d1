// Reading and writing Notepad's file by its system path.
#pragma once
#include "platform/winConstants.h"
#include "standins/notepad/textFileCodec.h"

#include <optional>
#include <string>

// Nothing when the file cannot be read, the last error saying why.
std::optional<decodedText_t> readTextFile(const std::wstring& path);
// Whether a read failed only because there is no such file (or folder):
// then there is nothing to lose, and the file may be made anew.
bool isMissingFileError(DWORD error);
// Through a temporary file renamed over the old one: a failed save (a full
// disk) leaves the file as it was.
bool writeTextFile(const std::wstring& path, const decodedText_t& file);
