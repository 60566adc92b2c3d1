/*
 * Linux file helpers shared by the platform units. stampOf turns a stat result into a fileStamp_t
 * for statStamp and fdStamp. readWholeFile and replaceFileAtomically ask fileFault before each
 * read or write and take a nonzero answer as that call's errno. replaceFileAtomically writes a
 * temporary file, syncs it and renames it over the target, naming it after the process id and the
 * shared counter tempCounter. makeFolders, setErrorForPath, fileLock_t and normalizeLinux are
 * independent of one another.
 */
#include "platform/posixFile.h"

#include <vector>

#include "platform/decimal.h"
#include "platform/fileFaultHook.h"
#include "platform/lastError.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The modification time is counted in nanoseconds: 2 seconds and 5 nanoseconds give 2000000005.
fileStamp_t stampOf(const struct stat& st) {
    fileStamp_t s;
    s.exists = true;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::int64_t>(st.st_size);
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// Atomic, so threads that replace files at the same time take different numbers; with the process
// id this keeps temporary names apart across processes, for example "/a/b.tmp4242_0" then
// "/a/b.tmp4242_1".
std::atomic<unsigned> tempCounter{0};

}  // namespace

// A path that cannot be stat'ed gives a stamp with exists false and all fields 0, so any two such
// stamps compare equal.
fileStamp_t statStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fileStamp_t{};
    return stampOf(st);
}

fileStamp_t fdStamp(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fileStamp_t{};
    return stampOf(st);
}

std::optional<std::string> readWholeFile(const std::string& path, fileStamp_t* stamp) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Taken from the open descriptor, so it describes the very file that is read even if the path
    // is renamed meanwhile.
    if (stamp != nullptr) *stamp = fdStamp(fd);
    std::string out;
    char buffer[16384];
    for (;;) {
        ssize_t n = -1;
        // The hook gets the number of bytes read so far, so a fault can be placed at a given
        // offset.
        if (const int fault = fileFault(fileAccess_e::read_e, path, out.size()); fault != 0) errno = fault;
        else n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved because close may change errno, and the caller reads errno after nullopt.
            const int err = errno;
            ::close(fd);
            errno = err;
            return std::nullopt;
        }
        // End of file; an empty file gives an empty string, not nullopt.
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

bool replaceFileAtomically(const std::string& path, const std::string& bytes) {
    // The system refuses to replace a file whose read-only attribute is set
    // (the missing owner-write bit here), and a folder; a rename would do
    // both, and for root the bits stop nothing, so ask first.
    struct stat target {};
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && (S_ISDIR(target.st_mode) || hasReadOnlyAttribute(target))) {
        errno = EACCES;
        return false;
    }
    const std::string temp = path + ".tmp" + decimalText(::getpid()) + "_" + decimalText(tempCounter++);
    // O_TRUNC empties a stale file of the same name. A new target gets 0666 less the umask.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        errno = err;
        return false;
    };
    // The new file keeps the permissions the old one had.
    if (exists && ::fchmod(fd, target.st_mode & 07777) != 0) return fail(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (const int fault = fileFault(fileAccess_e::write_e, temp, done); fault != 0) return fail(fault);
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        // A short write is continued from where it stopped. Empty bytes skip the loop and give an
        // empty file.
        done += static_cast<std::size_t>(n);
    }
    // The descriptor is closed whether or not the flush went through.
    const int flushError = ::fsync(fd) != 0 ? errno : 0;
    const int closeError = ::close(fd) != 0 ? errno : 0;
    if (flushError != 0 || closeError != 0) {
        // When both fail, the sync's error is the one reported.
        const int err = flushError != 0 ? flushError : closeError;
        ::unlink(temp.c_str());
        errno = err;
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        errno = err;
        return false;
    }
    return true;
}

// Tries each prefix that ends before a slash, then the whole path: "/a/b" tries "/a", then "/a/b",
// skipping the empty part before the first slash. EEXIST is tolerated at each level, so the final
// stat decides; a file at the path gives false.
bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t slash = path.find('/', pos);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        partial = path.substr(0, end);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void setErrorForPath(int err, const std::string& linuxPath) {
    if (err == ENOENT || err == ENOTDIR) {
        std::string parent = linuxPath;
        const std::size_t slash = parent.rfind('/');
        // "/a/b/c" gives "/a/b"; "/x" and a name with no slash give "/".
        parent = (slash == std::string::npos || slash == 0) ? "/" : parent.substr(0, slash);
        struct stat st {};
        const bool parentIsFolder = ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        // ENOTDIR always gives path not found; ENOENT gives file not found only when the parent is
        // a folder.
        setLastError(parentIsFolder && err == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return;
    }
    setLastErrorFromErrno(err);
}

// Blocks until the exclusive lock is granted, retrying when a signal interrupts the wait. If the
// open or the lock fails, fd_ stays -1, locked() is false and nothing is held.
fileLock_t::fileLock_t(const std::string& lockPath) {
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

fileLock_t::~fileLock_t() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

// "/a/./b//../c" gives "/a/c"; a ".." at the root is dropped. The result always begins with "/",
// even for "a/b", and an empty path gives "/".
std::string normalizeLinux(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}
