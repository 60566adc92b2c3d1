// What a test can see of another process through /proc.
#pragma once
#include <string>
#include <sys/types.h>

// Whether the process is stopped (by SIGSTOP); false when it is gone.
bool processIsStopped(pid_t pid);
// The inode of a file (0 when it does not exist): a file replaced by a copy
// or moved aside is told from the one in place, and the program file a
// process runs from (/proc/<pid>/exe) from another.
ino_t inodeOf(const std::string& path);
