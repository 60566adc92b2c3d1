#include "tests/support/processState.h"

#include <fstream>
#include <sys/stat.h>

bool processIsStopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the program name, which is in parentheses and may
    // itself hold any character.
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && line.compare(end, 3, ") T") == 0;
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}
