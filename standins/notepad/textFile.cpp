/*
 * Resolves Notepad's path to a system file, reads that file whole or replaces it, and converts
 * through the codec; a failure sets the last error.
 */
#include "standins/notepad/textFile.h"

#include "platform/files.h"
#include "platform/lastError.h"
#include "platform/paths.h"
#include "platform/posixFile.h"

#include <cerrno>

std::optional<decodedText_t> readTextFile(const std::wstring& path)
{
    if (path.empty()) {
        // An empty path reports a missing path, which isMissingFileError accepts.
        setLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    const std::optional<std::string> linuxPath = resolvePath(path);
    if (!linuxPath)
        return std::nullopt;
    errno = 0;
    const std::optional<std::string> bytes = readWholeFile(*linuxPath);
    if (!bytes) {
        // A failed read that left errno at 0 still reports an error, as EIO.
        setErrorForPath(errno != 0 ? errno : EIO, *linuxPath);
        return std::nullopt;
    }
    return decodeTextFile(*bytes);
}

bool isMissingFileError(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool writeTextFile(const std::wstring& path, const decodedText_t& file)
{
    return replaceFile(path, encodeTextFile(file));
}
