/*
 * Implements fileHandle_t on a raw POSIX descriptor, with the run-time library's text mode layered
 * on top. Reads go through the read-ahead buffer raw_, which fillBuffer fills, where CR LF folds
 * to LF and 0x1A ends input. Before each write, dropReadAhead discards unread read-ahead, so the
 * descriptor's offset equals the stream position; text-mode writes then turn LF into CR LF.
 * rawStart_ + rawPos_ is the position that tell and seek report; seek moves inside raw_ when it
 * can, and otherwise calls lseek and empties raw_. Failures set the last error and error_, and
 * close reports error_.
 */
#include "platform/fileHandle.h"

#include "platform/fileFaultHook.h"
#include "platform/lastError.h"
#include "platform/paths.h"
#include "platform/posixFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kChunk = 8192;
constexpr char kCtrlZ = 0x1A;

}  // namespace

// Each LF gains a CR in front of it, and an existing CR LF becomes CR CR LF. The reserve guesses
// one LF per 16 bytes. Example: "a\nb" (3 bytes) becomes "a\r\nb" (4 bytes).
std::string textModeBytes(const char* data, std::size_t n) {
    std::string translated;
    translated.reserve(n + n / 16 + 2);
    for (std::size_t i = 0; i < n; ++i) {
        if (data[i] == '\n') translated.push_back('\r');
        translated.push_back(data[i]);
    }
    return translated;
}

// A handle that was never closed closes its descriptor here, but unlike close it reports nothing.
fileHandle_t::~fileHandle_t() {
    if (fd_ >= 0) ::close(fd_);
}

bool fileHandle_t::open(const std::wstring& systemPath, const std::string& mode) {
    // An already open handle is refused, so its descriptor is never overwritten and leaked.
    if (fd_ >= 0 || mode.empty()) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const char kind = mode[0];
    bool plus = false;
    bool binary = false;
    // Letters after the first may repeat; the last 'b' or 't' wins, so "rbt" opens in text mode.
    for (std::size_t i = 1; i < mode.size(); ++i) {
        if (mode[i] == '+') plus = true;
        else if (mode[i] == 'b') binary = true;
        else if (mode[i] == 't') binary = false;
        else {
            setLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    }
    int flags = O_CLOEXEC;
    switch (kind) {
    case 'r': flags |= plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: setLastError(ERROR_INVALID_PARAMETER); return false;
    }
    // Every mode except plain "r" may write; the read-only check below relies on this.
    const bool wantsWrite = kind != 'r' || plus;
    const auto path = resolvePath(systemPath);
    if (!path) return false;

    struct stat st {};
    // A path that does not exist yet skips these checks and open decides.
    if (::stat(path->c_str(), &st) == 0) {
        // Folders cannot be opened as files; read-only files refuse writing
        // (also for a process that runs as root).
        if (S_ISDIR(st.st_mode) || (wantsWrite && (st.st_mode & S_IWUSR) == 0)) {
            setLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    const int fd = ::open(path->c_str(), flags, 0666);
    if (fd < 0) {
        const int err = errno;
        if (err == EISDIR) setLastError(ERROR_ACCESS_DENIED);
        else setErrorForPath(err, *path);
        return false;
    }
    // open(2) succeeds on a folder opened read-only, and the path may have changed since stat, so
    // the descriptor itself is checked.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    fd_ = fd;
    linuxPath_ = *path;
    text_ = !binary;
    append_ = kind == 'a';
    readable_ = kind == 'r' || plus;
    writable_ = wantsWrite;
    eof_ = false;
    error_ = false;
    raw_.clear();
    rawPos_ = 0;
    rawStart_ = 0;
    // In append mode every write lands at the end, so the position starts there; if lseek fails it
    // stays 0.
    if (append_) {
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        rawStart_ = end < 0 ? 0 : static_cast<std::int64_t>(end);
    }
    return true;
}

bool fileHandle_t::close() {
    if (fd_ < 0) return false;
    const int r = ::close(fd_);
    fd_ = -1;
    raw_.clear();
    rawPos_ = 0;
    rawStart_ = 0;
    eof_ = false;
    // A read or write that failed earlier makes close report false even when close(2) succeeds.
    // error_ is then reset for the next open.
    const bool ok = r == 0 && !error_;
    if (r != 0) setLastErrorFromErrno(errno);
    error_ = false;
    return ok;
}

// True only when new bytes were appended. False at end of file, or on a read error, which also
// sets error_. rawStart_ advances by the dropped count, so it stays the offset of raw_[0].
bool fileHandle_t::fillBuffer() {
    // Keep unconsumed bytes (a CR waiting for its LF); drop the rest.
    if (rawPos_ > 0) {
        rawStart_ += static_cast<std::int64_t>(rawPos_);
        raw_.erase(0, rawPos_);
        rawPos_ = 0;
    }
    char buffer[kChunk];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            setLastErrorFromErrno(errno);
            error_ = true;
            return false;
        }
        if (n == 0) return false;
        raw_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
}

// Makes the descriptor's offset equal the stream position before a write. Fully consumed
// read-ahead needs no seek. Example: 8192 bytes read from offset 0 with 100 consumed: lseek goes
// back to 100.
bool fileHandle_t::dropReadAhead() {
    if (rawPos_ == raw_.size()) {
        rawStart_ += static_cast<std::int64_t>(rawPos_);
        raw_.clear();
        rawPos_ = 0;
        return true;
    }
    const std::int64_t position = rawStart_ + static_cast<std::int64_t>(rawPos_);
    raw_.clear();
    rawPos_ = 0;
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) {
        setLastErrorFromErrno(errno);
        error_ = true;
        return false;
    }
    rawStart_ = position;
    return true;
}

std::size_t fileHandle_t::read(char* buffer, std::size_t n) {
    if (fd_ < 0 || !readable_) {
        setLastError(fd_ < 0 ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
        error_ = true;
        return 0;
    }
    std::size_t out = 0;
    while (out < n) {
        // eof_ is set both at the real end of the file and after a read error.
        if (rawPos_ >= raw_.size() && !fillBuffer()) {
            eof_ = true;
            break;
        }
        // Binary mode copies whole runs straight out of raw_; text mode goes one byte at a time.
        if (!text_) {
            const std::size_t take = std::min(n - out, raw_.size() - rawPos_);
            raw_.copy(buffer + out, take, rawPos_);
            rawPos_ += take;
            out += take;
            continue;
        }
        const char c = raw_[rawPos_];
        if (c == kCtrlZ) {
            // End of a text file, even with bytes behind it; the position
            // stays on the 0x1A.
            eof_ = true;
            break;
        }
        if (c == '\r') {
            // A CR as the last buffered byte needs the next byte to decide. If there is none, the
            // CR is returned as it is. fillBuffer may shift raw_, but rawPos_ still points at the
            // CR.
            if (rawPos_ + 1 >= raw_.size() && !fillBuffer()) {
                buffer[out++] = '\r';
                ++rawPos_;
                continue;
            }
            // A CR followed by anything other than LF falls through and is delivered alone.
            if (raw_[rawPos_ + 1] == '\n') {
                buffer[out++] = '\n';
                rawPos_ += 2;
                continue;
            }
        }
        buffer[out++] = c;
        ++rawPos_;
    }
    return out;
}

bool fileHandle_t::write(const char* data, std::size_t n) {
    if (fd_ < 0 || !writable_) {
        setLastError(fd_ < 0 ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
        error_ = true;
        return false;
    }
    if (!dropReadAhead()) return false;
    // The hook is given the offset tracked for the write, which after dropReadAhead is the stream
    // position.
    if (const int fault = fileFault(fileAccess_e::write_e, linuxPath_, static_cast<std::uint64_t>(rawStart_))) {
        setLastErrorFromErrno(fault);
        error_ = true;
        return false;
    }
    std::string translated;
    const char* bytes = data;
    std::size_t count = n;
    // Text mode writes the translated bytes, and done counts file bytes, so a text write of "a\n"
    // advances the position by 3.
    if (text_) {
        translated = textModeBytes(data, n);
        bytes = translated.data();
        count = translated.size();
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t w = ::write(fd_, bytes + done, count - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            setLastErrorFromErrno(errno);
            error_ = true;
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    // O_APPEND puts the bytes at the real end, which another writer may have moved, so the
    // position is read back from the descriptor.
    if (append_) {
        const off_t end = ::lseek(fd_, 0, SEEK_CUR);
        rawStart_ = end < 0 ? rawStart_ : static_cast<std::int64_t>(end);
    } else {
        rawStart_ += static_cast<std::int64_t>(done);
    }
    eof_ = false;
    return true;
}

bool fileHandle_t::flush() {
    // Writes go straight to the file; nothing is held back.
    return fd_ >= 0 && !error_;
}

std::int64_t fileHandle_t::seek(std::int64_t offset, int whence) {
    if (fd_ < 0) {
        setLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    std::int64_t target = 0;
    switch (whence) {
    case SEEK_SET: target = offset; break;
    // Counts from the stream position, not from the descriptor's offset, which is ahead by the
    // unread read-ahead.
    case SEEK_CUR: target = rawStart_ + static_cast<std::int64_t>(rawPos_) + offset; break;
    case SEEK_END: {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            setLastErrorFromErrno(errno);
            return -1;
        }
        target = static_cast<std::int64_t>(st.st_size) + offset;
        break;
    }
    default: setLastError(ERROR_INVALID_PARAMETER); return -1;
    }
    if (target < 0) {
        setLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Within the read-ahead: just move in it.
    if (target >= rawStart_ && target <= rawStart_ + static_cast<std::int64_t>(raw_.size())) {
        // Example: raw_ covers offsets 1000 to 9191 and the target is 5000: rawPos_ becomes 4000
        // with no system call, and the descriptor offset stays rawStart_ + raw_.size().
        rawPos_ = static_cast<std::size_t>(target - rawStart_);
        eof_ = false;
        return target;
    }
    // Outside the read-ahead, the descriptor is moved and raw_ is emptied.
    if (::lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0) {
        setLastErrorFromErrno(errno);
        return -1;
    }
    raw_.clear();
    rawPos_ = 0;
    rawStart_ = target;
    eof_ = false;
    return target;
}

// The position is in file bytes, so in text mode a CR LF counts as two even though read returns
// one byte for it.
std::int64_t fileHandle_t::tell() {
    if (fd_ < 0) return -1;
    return rawStart_ + static_cast<std::int64_t>(rawPos_);
}
