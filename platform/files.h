// File and folder operations on system path texts (see paths.h). Each sets
// the last error on failure.
#pragma once
#include "platform/winConstants.h"
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// INVALID_FILE_ATTRIBUTES when the path does not exist.
DWORD getFileAttributes(const std::wstring& path);
bool fileOrFolderExists(const std::wstring& path);
bool isFolder(const std::wstring& path);
// One level only, as the system expects: a missing parent fails (error 3);
// an existing folder fails with ERROR_ALREADY_EXISTS.
bool createDirectory(const std::wstring& path);
bool removeDirectory(const std::wstring& path);
bool deleteFile(const std::wstring& path);
// Copies with the mode bits and the last-write time; failIfExists gives
// ERROR_FILE_EXISTS. The target is replaced whole or not at all: the copy is
// written beside it (its name + "." + process id + "-" + number +
// unfinishedCopySuffix), flushed, and renamed over it. A running program's
// file refuses (ERROR_SHARING_VIOLATION) before anything is written.
bool copyFile(const std::wstring& from, const std::wstring& to, bool failIfExists);
inline constexpr wchar_t unfinishedCopySuffix[] = L".copying";
// Removes the unfinished copies a killed copier left in `folder`: files of
// that name form whose copying process no longer runs. The number removed.
int removeUnfinishedCopies(const std::wstring& folder);
// Replaces the file whole or not at all with `bytes` (see
// replaceFileAtomically): it keeps its permission bits, and a file with the
// read-only attribute, or a folder, refuses with ERROR_ACCESS_DENIED.
bool replaceFile(const std::wstring& path, const std::string& bytes);
// Appends `bytes` whole or not at all: the file's length is noted first and
// the file is cut back to it when any part of the write fails, so a log
// never keeps a part of a line to which the next line would be glued.
// Creates a missing file; a read-only one refuses (ERROR_ACCESS_DENIED).
// Appenders of one file, in any process, take their turns.
bool appendToFile(const std::wstring& path, const std::string& bytes);
// Replaces `to` atomically (rename within one folder).
bool moveFileReplace(const std::wstring& from, const std::wstring& to);
// Adds the owner's write permission (FILE_ATTRIBUTE_NORMAL).
bool setFileNormal(const std::wstring& path);

struct fileEntry_t {
    std::wstring name;        // the name as found on disk
    std::wstring fullPath;    // the search folder's text + "/" + name
    bool isFolder = false;
    std::uint64_t size = 0;
    std::time_t lastWrite = 0;
    std::time_t creation = 0;  // birth time where the file system keeps it, else last write
};
bool getFileInfo(const std::wstring& path, fileEntry_t& info);
// Folder search with a wildcard in the last component ("C:/x/*.LOG"):
// case-insensitive, "." and ".." included for "*" and "*.*", sorted by the
// upper-cased name. Empty (error 2 or 3) when nothing matches.
std::vector<fileEntry_t> findFiles(const std::wstring& pattern);

// Configured system folders (system texts).
std::wstring windowsFolder();
std::wstring systemFolder();
std::wstring tempFolder();
// Special folders 16 (desktop) and 23 (common programs); empty when unknown.
std::wstring specialFolder(int csidl);
// A new empty file in `folder` named prefix + hex number + ".tmp"; empty on failure.
std::wstring createTempFile(const std::wstring& folder, const std::wstring& prefix);
