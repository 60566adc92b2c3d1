/*
 * Carries out Windows-style file calls on the Linux file system. Each call maps its system path
 * with resolvePath, calls POSIX, and turns errno into the last error. Read-only means a missing
 * write bit as hasReadOnlyAttribute judges it, and such files are refused even where Linux would
 * allow the write. copyFile writes into a uniquely named file beside the target and renames it
 * into place; removeUnfinishedCopies deletes such files whose copying process has ended.
 * appendToFile locks the file and cuts back a failed append, and findFiles lists one folder
 * through a wildcard and sorts the result by name.
 */
#include "platform/files.h"

#include "platform/codePage.h"
#include "platform/decimal.h"
#include "platform/fileFaultHook.h"
#include "platform/lastError.h"
#include "platform/paths.h"
#include "platform/posixFile.h"
#include "platform/prefix.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Creation time comes from statx when the file system records it; otherwise the modification time
// is returned.
std::time_t birthTime(const std::string& path, const struct stat& st) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0)
        return static_cast<std::time_t>(sx.stx_btime.tv_sec);
    return st.st_mtim.tv_sec;
}

// Folders report size 0 whatever st_size says.
void fillInfo(const std::string& linuxPath, const struct stat& st, fileEntry_t& info) {
    info.isFolder = S_ISDIR(st.st_mode);
    info.size = info.isFolder ? 0 : static_cast<std::uint64_t>(st.st_size);
    info.lastWrite = st.st_mtim.tv_sec;
    info.creation = birthTime(linuxPath, st);
}

// Retries short writes and EINTR until all n bytes are written. On false, errno is the one set by
// the write that failed.
bool writeAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// A program that runs from its file refuses to be written (ETXTBSY), as
// the original refuses a running program's file. The copy's rename would
// replace it regardless, so ask first: open it for writing without
// truncating it. Non-blocking, so that a pipe by that name cannot hang.
int refusesWriting(const std::string& target) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // The errno of the failed open, such as ETXTBSY, is what copyFile reports for the target.
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// Beside the target, so that the rename stays in one folder: its name, the
// copying process and a number (two copies to one target never share a
// file), then the suffix the clean-up looks for.
std::string unfinishedCopyPath(const std::string& target) {
    // One counter for all threads; counter++ on the atomic gives each call its own number.
    static std::atomic<unsigned> counter{0};
    // Example: target "/d/a.exe" from process 42 on the first call gives "/d/a.exe.42-0" followed
    // by the suffix.
    return target + "." + decimalText(::getpid()) + "-" + decimalText(counter++) +
           wideToUtf8(unfinishedCopySuffix);
}

// The whole of `in` into `out`; 0, or the errno value of the read or write
// that failed.
int copyContent(int in, const std::string& sourcePath, int out, const std::string& outPath) {
    char buffer[65536];
    std::uint64_t done = 0;
    for (;;) {
        ssize_t n = -1;
        // An injected fault takes the same path as a real read error, so an injected EINTR is
        // retried like a real one.
        if (const int fault = fileFault(fileAccess_e::read_e, sourcePath, done); fault != 0) errno = fault;
        else n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        // Both hook calls get done, the number of bytes copied so far, as their offset.
        if (const int fault = fileFault(fileAccess_e::write_e, outPath, done); fault != 0) return fault;
        if (!writeAll(out, buffer, static_cast<std::size_t>(n))) return errno;
        done += static_cast<std::uint64_t>(n);
    }
}

// Renames the finished copy over the target; with failIfExists never over a
// file that appeared meanwhile. 0 or an errno value.
int putInPlace(const std::string& temporary, const std::string& target, bool failIfExists) {
    // Without failIfExists, a plain rename replaces any existing target in one step.
    if (!failIfExists) return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
    // RENAME_NOREPLACE fails with EEXIST if a target appeared after copyFile's check. EINVAL or
    // ENOSYS mean the flag is unsupported, and only those two errors fall back to the link path.
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without that rename: a second name, then the first goes.
    if (::link(temporary.c_str(), target.c_str()) != 0) return errno;
    ::unlink(temporary.c_str());
    return 0;
}

// Example: ("C:\Temp", "A.tmp") gives "C:\Temp\A.tmp"; a trailing slash or backslash is not
// doubled, and an empty folder gives the bare name.
std::wstring joinSystem(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty()) return name;
    if (isSeparator(folder.back())) return folder + name;
    return folder + L"\\" + name;
}

}  // namespace

// Three kinds of answer: folder (possibly read-only), read-only file, or normal file. stat follows
// symbolic links.
DWORD getFileAttributes(const std::wstring& path) {
    const auto linux = resolvePath(path);
    if (!linux) return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    if (::stat(linux->c_str(), &st) != 0) {
        setErrorForPath(errno, *linux);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY | (hasReadOnlyAttribute(st) ? FILE_ATTRIBUTE_READONLY : 0);
    return hasReadOnlyAttribute(st) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

bool fileOrFolderExists(const std::wstring& path) { return getFileAttributes(path) != INVALID_FILE_ATTRIBUTES; }

bool isFolder(const std::wstring& path) {
    const DWORD a = getFileAttributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool createDirectory(const std::wstring& path) {
    const auto linux = resolvePath(path);
    if (!linux) return false;
    if (::mkdir(linux->c_str(), 0777) != 0) {
        const int err = errno;
        if (err == EEXIST) setLastError(ERROR_ALREADY_EXISTS);
        else if (err == ENOENT || err == ENOTDIR) setLastError(ERROR_PATH_NOT_FOUND);
        else setLastErrorFromErrno(err);
        return false;
    }
    return true;
}

bool removeDirectory(const std::wstring& path) {
    const auto linux = resolvePath(path);
    if (!linux) return false;
    if (::rmdir(linux->c_str()) != 0) {
        const int err = errno;
        if (err == ENOTDIR) setLastError(ERROR_DIRECTORY);
        else if (err == EEXIST) setLastError(ERROR_DIR_NOT_EMPTY);
        else setErrorForPath(err, *linux);
        return false;
    }
    return true;
}

bool deleteFile(const std::wstring& path) {
    const auto linux = resolvePath(path);
    if (!linux) return false;
    struct stat st {};
    // lstat, so a symbolic link is judged and removed itself, and its target's read-only bit never
    // blocks it.
    if (::lstat(linux->c_str(), &st) != 0) {
        setErrorForPath(errno, *linux);
        return false;
    }
    if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && hasReadOnlyAttribute(st))) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (::unlink(linux->c_str()) != 0) {
        setErrorForPath(errno, *linux);
        return false;
    }
    return true;
}

bool copyFile(const std::wstring& from, const std::wstring& to, bool failIfExists) {
    const auto source = resolvePath(from);
    if (!source) return false;
    const auto target = resolvePath(to);
    if (!target) return false;
    // The source is opened first, so its device and inode can be compared with the target's.
    const int in = ::open(source->c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        setErrorForPath(errno, *source);
        return false;
    }
    struct stat srcSt {};
    if (::fstat(in, &srcSt) != 0 || S_ISDIR(srcSt.st_mode)) {
        ::close(in);
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    struct stat dstSt {};
    // Every refusal for an existing target happens before the temporary file is created, so a
    // refused copy leaves nothing behind.
    if (::stat(target->c_str(), &dstSt) == 0) {
        if (failIfExists) {
            ::close(in);
            setLastError(ERROR_FILE_EXISTS);
            return false;
        }
        // Copying a file onto itself would truncate it before reading it.
        if (dstSt.st_dev == srcSt.st_dev && dstSt.st_ino == srcSt.st_ino) {
            ::close(in);
            setLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
        if (S_ISDIR(dstSt.st_mode) || hasReadOnlyAttribute(dstSt)) {
            ::close(in);
            setLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        if (const int err = refusesWriting(*target)) {
            ::close(in);
            setErrorForPath(err, *target);
            return false;
        }
    }
    // Written whole beside the target, then renamed over it: a copy that
    // fails or is stopped part-way leaves the old file as it was.
    const std::string temporary = unfinishedCopyPath(*target);
    // O_EXCL never reuses a leftover file. The source's permission bits are set again by fchmod
    // because the umask can narrow them at creation.
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, srcSt.st_mode & 07777);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        setErrorForPath(err, temporary);
        return false;
    }
    int err = copyContent(in, *source, out, temporary);
    if (err == 0) {
        (void)::fchmod(out, srcSt.st_mode & 07777);
        const struct timespec times[2] = {srcSt.st_atim, srcSt.st_mtim};
        (void)::futimens(out, times);
        // Failures to set the mode and times are ignored, but a failed fsync fails the copy, so
        // unsynced data is never renamed into place.
        if (::fsync(out) != 0) err = errno;
    }
    // The first error is kept; a close failure counts only if nothing failed before it.
    if (::close(out) != 0 && err == 0) err = errno;
    ::close(in);
    if (err == 0) err = putInPlace(temporary, *target, failIfExists);
    // Every failure after the temporary file was created removes it. EEXIST from a no-replace
    // rename reports ERROR_FILE_EXISTS.
    if (err != 0) {
        ::unlink(temporary.c_str());
        if (err == EEXIST) setLastError(ERROR_FILE_EXISTS);
        else setLastErrorFromErrno(err);
        return false;
    }
    return true;
}

namespace {

// The copying process of an unfinished copy's name ("<name>.<pid>-<n>" and
// the suffix); 0 when the name has another form, as a user's own
// "notes.copying" has.
std::int64_t copyingProcess(const std::wstring& name) {
    // Example: "a.exe.42-7" plus the suffix has stem "a.exe.42-7". The last dot comes before "42"
    // and the last dash before "7", so the result is 42.
    const std::size_t suffix = std::char_traits<wchar_t>::length(unfinishedCopySuffix);
    if (name.size() <= suffix) return 0;
    const std::wstring stem = name.substr(0, name.size() - suffix);
    const std::size_t dot = stem.rfind(L'.');
    const std::size_t dash = stem.rfind(L'-');
    // dot == 0 rejects a stem that starts with the dot, and the dash must come after the last dot.
    if (dot == std::wstring::npos || dot == 0 || dash == std::wstring::npos || dash < dot) return 0;
    // Digits only, and few enough that no number overflows.
    const auto number = [&](std::size_t from, std::size_t to) -> std::int64_t {
        // Nine digits at most fit easily in int64_t; an empty or longer run gives -1, as any
        // non-digit does.
        if (to <= from || to - from > 9) return -1;
        std::int64_t value = 0;
        for (std::size_t i = from; i < to; ++i) {
            if (stem[i] < L'0' || stem[i] > L'9') return -1;
            value = value * 10 + (stem[i] - L'0');
        }
        return value;
    };
    if (number(dash + 1, stem.size()) < 0) return 0;
    // A bad process part gives 0, which the caller skips like a bad counter part.
    return std::max<std::int64_t>(number(dot + 1, dash), 0);
}

// A process ended but not yet reaped still counts: its copy is not ours to
// judge until it is gone.
bool processRuns(std::int64_t pid) { return ::access(("/proc/" + decimalText(pid)).c_str(), F_OK) == 0; }

}  // namespace

int removeUnfinishedCopies(const std::wstring& folder) {
    int removed = 0;
    // The wildcard lists every name ending in the suffix; copyingProcess then filters out names of
    // any other form.
    for (const fileEntry_t& entry : findFiles(folder + L"/*" + unfinishedCopySuffix)) {
        // Only a copy whose copier has ended is unfinished for good; another
        // installer may be writing the others right now.
        const std::int64_t copier = copyingProcess(entry.name);
        // copier 0 means the name did not parse, and a running process keeps its file.
        if (entry.isFolder || copier <= 0 || processRuns(copier)) continue;
        const auto linux = resolvePath(entry.fullPath);
        // Returns how many were actually unlinked; a failed resolve or unlink is skipped without
        // error.
        if (linux && ::unlink(linux->c_str()) == 0) ++removed;
    }
    return removed;
}

bool replaceFile(const std::wstring& path, const std::string& bytes) {
    const auto linux = resolvePath(path);
    if (!linux) return false;
    // On failure the current errno is mapped for this path.
    if (!replaceFileAtomically(*linux, bytes)) {
        setErrorForPath(errno, *linux);
        return false;
    }
    return true;
}

bool appendToFile(const std::wstring& path, const std::string& bytes) {
    const auto linux = resolvePath(path);
    if (!linux) return false;
    struct stat st {};
    // A missing file passes this check and is created by the open below.
    if (::stat(linux->c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || hasReadOnlyAttribute(st))) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const int fd = ::open(linux->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        if (err == EISDIR) setLastError(ERROR_ACCESS_DENIED);
        else setErrorForPath(err, *linux);
        return false;
    }
    // Another appender's line must neither be cut nor cut into ours: the
    // length noted and the cut back belong to this append alone.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Under the lock, the end is read after any other appender has finished. Example: a 120-byte
    // file gains 30 bytes, and a failed write cuts it back to 120.
    const off_t length = ::lseek(fd, 0, SEEK_END);
    int err = length < 0 ? errno : 0;
    if (err == 0) err = fileFault(fileAccess_e::write_e, *linux, static_cast<std::uint64_t>(length));
    if (err == 0 && !writeAll(fd, bytes.data(), bytes.size())) err = errno;
    // Cut back only when the length is known; an injected fault cuts back too, although nothing
    // was written.
    if (err != 0 && length >= 0) (void)::ftruncate(fd, length);
    // A failed close can mean lost data, so the file is cut back by path, because the descriptor
    // is already gone.
    if (::close(fd) != 0 && err == 0) {
        err = errno;
        (void)::truncate(linux->c_str(), length);
    }
    if (err != 0) {
        setLastErrorFromErrno(err);
        return false;
    }
    return true;
}

bool moveFileReplace(const std::wstring& from, const std::wstring& to) {
    const auto source = resolvePath(from);
    if (!source) return false;
    const auto target = resolvePath(to);
    if (!target) return false;
    // rename replaces an existing target in one step. On failure, a missing source is reported for
    // the source path and any other error for the target.
    if (::rename(source->c_str(), target->c_str()) != 0) {
        const int err = errno;
        struct stat st {};
        if (::lstat(source->c_str(), &st) != 0) setErrorForPath(errno, *source);
        else setErrorForPath(err, *target);
        return false;
    }
    return true;
}

// Clears read-only by adding the owner write bit and keeping every other permission bit.
bool setFileNormal(const std::wstring& path) {
    const auto linux = resolvePath(path);
    if (!linux) return false;
    struct stat st {};
    if (::stat(linux->c_str(), &st) != 0) {
        setErrorForPath(errno, *linux);
        return false;
    }
    if (::chmod(linux->c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
        setLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool getFileInfo(const std::wstring& path, fileEntry_t& info) {
    const auto linux = resolvePath(path);
    if (!linux) return false;
    struct stat st {};
    if (::stat(linux->c_str(), &st) != 0) {
        setErrorForPath(errno, *linux);
        return false;
    }
    const std::size_t slash = linux->rfind('/');
    // The name is the last component of the Linux path, as stored on disk, while fullPath keeps
    // the caller's text.
    info.name = utf8ToWide(slash == std::string::npos ? *linux : linux->substr(slash + 1));
    info.fullPath = path;
    fillInfo(*linux, st, info);
    return true;
}

std::vector<fileEntry_t> findFiles(const std::wstring& pattern) {
    std::vector<fileEntry_t> found;
    std::size_t cut = std::wstring::npos;
    // Finds the last slash or backslash; everything after it is the wildcard part.
    for (std::size_t i = pattern.size(); i-- > 0;) {
        if (isSeparator(pattern[i])) {
            cut = i;
            break;
        }
    }
    std::wstring folderText;
    std::wstring namePattern;
    std::wstring folderForResolve;
    if (cut == std::wstring::npos) {
        // A drive letter with no separator, such as "C:*.txt", searches what "C:" resolves to.
        if (pattern.size() >= 2 && pattern[1] == L':') {
            folderText = pattern.substr(0, 2);
            namePattern = pattern.substr(2);
            folderForResolve = folderText;
        } else {
            namePattern = pattern;
            // A bare pattern searches ".", resolved like any other path.
            folderForResolve = L".";
        }
    } else {
        folderText = pattern.substr(0, cut);
        namePattern = pattern.substr(cut + 1);
        // "\*.*" searches the root; "C:\*.*" the root of C:.
        folderForResolve = pattern.substr(0, cut + 1);
    }
    // The length is checked after splitting: a pattern of MAX_PATH characters or more returns
    // nothing.
    if (pattern.size() > static_cast<std::size_t>(MAX_PATH - 1)) {
        setLastError(ERROR_FILENAME_EXCED_RANGE);
        return found;
    }
    if (namePattern.empty()) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return found;
    }
    const auto folder = resolvePath(folderForResolve);
    if (!folder) return found;
    DIR* dir = ::opendir(folder->c_str());
    if (dir == nullptr) {
        setLastError(ERROR_PATH_NOT_FOUND);
        return found;
    }
    // A drive's root lists no "." or "..", as on the original.
    bool driveRoot = false;
    // Each configured drive root is compared with the resolved folder text. Relative roots go
    // under prefixRoot and trailing slashes are removed, so "drive_c/" is compared as prefixRoot()
    // + "/drive_c".
    for (const auto& [letter, value] : configSection(L"drives")) {
        (void)letter;
        std::string root = wideToUtf8(value);
        if (!root.empty() && root[0] != '/') root = prefixRoot() + "/" + root;
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        if (root == *folder) driveRoot = true;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (driveRoot && (entry == "." || entry == "..")) continue;
        const std::wstring name = utf8ToWide(entry);
        if (!wildcardMatch(namePattern, name)) continue;
        // The root folder is not doubled: "/" and "etc" give "/etc".
        const std::string full = (*folder == "/" ? "" : *folder) + "/" + entry;
        struct stat st {};
        // stat follows links, and a broken link falls back to lstat so it is still listed. An
        // entry that neither call can read is skipped.
        if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
        fileEntry_t info;
        info.name = name;
        // fullPath is folderText, a slash and the name; a bare pattern gives the name alone, and
        // "C:*.txt" gives "C:/name".
        info.fullPath = folderText.empty() && cut == std::wstring::npos ? name : folderText + L"/" + name;
        fillInfo(full, st, info);
        found.push_back(std::move(info));
    }
    ::closedir(dir);
    // Sorted by upper-cased name, with ties broken by exact name, so "A" always comes before "a".
    std::sort(found.begin(), found.end(), [](const fileEntry_t& a, const fileEntry_t& b) {
        const std::wstring ua = upperText(a.name);
        const std::wstring ub = upperText(b.name);
        return ua != ub ? ua < ub : a.name < b.name;
    });
    // An empty result, even from a readable folder, sets ERROR_FILE_NOT_FOUND.
    if (found.empty()) setLastError(ERROR_FILE_NOT_FOUND);
    return found;
}

// Folder settings come from configuration, with the usual Windows paths as defaults.
std::wstring windowsFolder() { return configValue(L"folders", L"windows", L"C:\\Windows"); }

std::wstring systemFolder() { return configValue(L"folders", L"system", L"C:\\Windows\\system32"); }

std::wstring tempFolder() { return configValue(L"folders", L"temp", L"C:\\Windows\\Temp"); }

// Only two CSIDL values are known; any other gives an empty path, as an unset setting does.
std::wstring specialFolder(int csidl) {
    if (csidl == CSIDL_DESKTOPDIRECTORY) return configValue(L"folders", L"desktop", L"");
    if (csidl == CSIDL_COMMON_PROGRAMS) return configValue(L"folders", L"commonprograms", L"");
    return std::wstring();
}

std::wstring createTempFile(const std::wstring& folder, const std::wstring& prefix) {
    const auto linuxFolder = resolvePath(folder.empty() ? std::wstring(L".") : folder);
    if (!linuxFolder) return std::wstring();
    static std::atomic<unsigned> counter{0};
    // The start mixes process id and time so that processes begin at different numbers; the shared
    // counter spreads calls within one process.
    const unsigned start = static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(::time(nullptr));
    for (unsigned attempt = 0; attempt < 65536; ++attempt) {
        // Only the low 16 bits are used, so at most 65536 names exist. Each name is the prefix,
        // the number as upper-case hex, and ".tmp".
        const unsigned number = (start + counter.fetch_add(1) + attempt) & 0xFFFFu;
        const std::wstring name = prefix + upperText(wideAscii(hexText(number))) + L".tmp";
        const std::string path = *linuxFolder + "/" + wideToUtf8(name);
        // O_EXCL makes the uniqueness check and creation one step, and the empty file left behind
        // reserves the name.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return joinSystem(folder, name);
        }
        // Any error other than an existing name ends the search at once.
        if (errno != EEXIST) {
            setErrorForPath(errno, path);
            return std::wstring();
        }
    }
    // Reached only after all 65536 attempts found existing names.
    setLastError(ERROR_FILE_EXISTS);
    return std::wstring();
}
