/*
 * Writes, appends and reads whole files through the platform file layer. The two writers hand
 * textModeBytes of the text to replaceFile or appendToFile. The two readers share one bounded
 * reader and differ only in the open mode.
 */
#include "machine/textFileIo.h"

#include "platform/fileHandle.h"
#include "platform/files.h"

bool replaceTextFile(const std::wstring& path, const std::string& text) {
    return replaceFile(path, textModeBytes(text));
}

bool appendTextFile(const std::wstring& path, const std::string& text) {
    return appendToFile(path, textModeBytes(text));
}

namespace {

textFileRead_e readFileBounded(const std::wstring& path, const char* mode, std::size_t limit, std::string& out) {
    // out is cleared first and filled only on success, so every failure leaves it empty; text
    // collects the chunks in the meantime.
    out.clear();
    fileHandle_t file;
    if (!file.open(path, mode))
        return textFileRead_e::cannotOpen_e;
    std::string text;
    char buffer[16384];
    for (;;) {
        const std::size_t n = file.read(buffer, sizeof buffer);
        if (n == 0)
            break;
        // The check comes before the append. With limit 10, chunks of 8 and then 4 bytes give
        // tooLarge_e at 12, while a file of exactly 10 bytes is read whole.
        if (text.size() + n > limit)
            return textFileRead_e::tooLarge_e;
        text.append(buffer, n);
    }
    // A file that cannot be read to its end is as good as none.
    if (file.hadError())
        return textFileRead_e::cannotOpen_e;
    out = std::move(text);
    return textFileRead_e::ok_e;
}

}  // namespace

textFileRead_e readTextFileBounded(const std::wstring& path, std::size_t limit, std::string& out) {
    // In the "r" mode the limit counts the bytes as read, after the text mode's conversions.
    return readFileBounded(path, "r", limit, out);
}

textFileRead_e readBinaryFileBounded(const std::wstring& path, std::size_t limit, std::string& out) {
    return readFileBounded(path, "rb", limit, out);
}
