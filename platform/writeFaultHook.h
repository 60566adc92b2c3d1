// Writes that fail on purpose, as on a full disk: a test installs a hook
// that sees the Linux path of every file the platform writes and answers
// the system error code the write fails with (ERROR_DISK_FULL), or 0 to let
// it go through. The file handle consults it before each write, so every
// writer above it (streams, whole-file replacement) meets the fault where a
// real one would strike.
#pragma once
#include "platform/winConstants.h"
#include <functional>
#include <string>

using writeFaultHook_t = std::function<DWORD(const std::string& linuxPath)>;

void setWriteFaultHook(writeFaultHook_t hook);  // empty: no faults
// The hook's answer for the path; 0 without a hook.
DWORD writeFaultFor(const std::string& linuxPath);
