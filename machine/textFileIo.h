// Whole text files as the settings files and logs need them: written beside
// the target and renamed over it, so that a failed or interrupted write never
// leaves a half-written file; log lines appended whole or not at all; read
// with a bound, so that a stray huge file is refused instead of filling
// memory. All use the run-time library's text mode (LF written as CR LF,
// CR LF read as LF, 0x1A ends a read).
#pragma once
#include <cstddef>
#include <string>

// Writes the narrow text into a new file in the target's folder and renames
// it over the target. False (last error set) when anything fails; then the
// temporary file is removed and the old target is untouched. A read-only
// target refuses.
bool replaceTextFile(const std::wstring& path, const std::string& text);
// Appends the narrow text (a log's line) whole or not at all; false (last
// error set) when it could not be appended.
bool appendTextFile(const std::wstring& path, const std::string& text);

enum class textFileRead_e { ok_e, cannotOpen_e, tooLarge_e };
// Reads the whole file in text mode, at most limit bytes; tooLarge_e (and
// nothing in out) when the file holds more.
textFileRead_e readTextFileBounded(const std::wstring& path, std::size_t limit, std::string& out);
// The same for the file's bytes as they are on disk: no CR LF turned into
// LF, and a 0x1A ends nothing.
textFileRead_e readBinaryFileBounded(const std::wstring& path, std::size_t limit, std::string& out);
