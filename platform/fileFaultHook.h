// Tests make the platform's file reads and writes fail where they choose,
// as a full or failing disk would, much as the message-box hook answers
// boxes. Without a hook nothing fails on purpose.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

enum class fileAccess_e { read_e, write_e };

// Asked before each read or write of `linuxPath` at byte `offset`: 0 lets
// it go on, any other value is the errno value it fails with.
using fileFaultHook_t =
    std::function<int(fileAccess_e access, const std::string& linuxPath, std::uint64_t offset)>;
void setFileFaultHook(fileFaultHook_t hook);  // empty removes it

// What the hook answers (0 without a hook).
int fileFault(fileAccess_e access, const std::string& linuxPath, std::uint64_t offset);
