/*
 * Decodes a file's bytes to wide text with '\n' for each break, recording the encoding, each
 * break's kind and any odd last byte, and encodes such a record back to bytes. decodeCharacters
 * picks the encoding from the byte-order mark, and decodeTextFile then folds the breaks.
 * encodeTextFile puts each break back in order and encodes in the recorded encoding. It switches a
 * code-page text to UTF-8 when a character does not fit.
 */
#include "standins/notepad/textFileCodec.h"

#include "platform/codePage.h"

namespace {

const std::string utf8Mark = "\xEF\xBB\xBF";
const std::string utf16Mark = "\xFF\xFE";

bool startsWith(const std::string& bytes, const std::string& prefix)
{
    // A file shorter than the mark compares unequal, so it matches no mark.
    return bytes.compare(0, prefix.size(), prefix) == 0;
}

// What the bytes say as the file's encoding reads them, with its line
// breaks still in.
std::wstring decodeCharacters(const std::string& bytes, decodedText_t& result)
{
    if (startsWith(bytes, utf8Mark)) {
        const std::string body = bytes.substr(utf8Mark.size());
        std::wstring text = utf8ToWide(body);
        // Bytes that are not UTF-8 would come back as U+FFFD.
        if (wideToUtf8(text) == body) {
            result.encoding = textEncoding_e::utf8_e;
            return text;
        }
    } else if (startsWith(bytes, utf16Mark)) {
        result.encoding = textEncoding_e::utf16le_e;
        std::u16string units;
        std::size_t i = utf16Mark.size();
        // Each pair of bytes is one little-endian unit, and an odd count leaves one byte. For
        // example, FF FE 41 00 42 gives the unit 0x0041 and the trailing byte 0x42.
        for (; i + 1 < bytes.size(); i += 2)
            units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           static_cast<unsigned char>(bytes[i + 1]) << 8);
        result.trailingBytes = bytes.substr(i);
        return utf16ToWide(units);
    }
    // A file with no mark, an empty one included, reads as the code page.
    return ansiToWide(bytes);
}

}  // namespace

decodedText_t decodeTextFile(const std::string& bytes)
{
    decodedText_t result;
    const std::wstring raw = decodeCharacters(bytes, result);
    result.text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == L'\r') {
            // A CR followed by an LF is one break; a CR alone is another kind. For example,
            // "a\r\nb\rc\n" gives "a\nb\nc\n" with the breaks crLf, cr and lf.
            const bool crLf = i + 1 < raw.size() && raw[i + 1] == L'\n';
            result.lineEnds.push_back(crLf ? lineEnd_e::crLf_e : lineEnd_e::cr_e);
            result.text += L'\n';
            i += crLf ? 1 : 0;
        } else if (raw[i] == L'\n') {
            result.lineEnds.push_back(lineEnd_e::lf_e);
            result.text += L'\n';
        } else {
            result.text += raw[i];
        }
    }
    return result;
}

std::string encodeTextFile(const decodedText_t& file)
{
    std::wstring windows;
    windows.reserve(file.text.size() + file.text.size() / 16);
    std::size_t line = 0;
    for (const wchar_t ch : file.text) {
        if (ch != L'\n') {
            windows += ch;
            continue;
        }
        // The overload that takes only text has no lineEnds, so every break it writes falls back
        // to CR LF.
        const lineEnd_e end = line < file.lineEnds.size() ? file.lineEnds[line] : lineEnd_e::crLf_e;
        ++line;
        // lf_e writes only the LF, cr_e only the CR, and crLf_e both.
        if (end != lineEnd_e::lf_e)
            windows += L'\r';
        if (end != lineEnd_e::cr_e)
            windows += L'\n';
    }
    textEncoding_e encoding = file.encoding;
    // A character the code page cannot hold would be saved as '?': such a
    // text goes out as UTF-8 instead, which loses nothing.
    if (encoding == textEncoding_e::ansi_e)
        for (const wchar_t ch : windows)
            if (!wideCharHasAnsi(ch)) {
                encoding = textEncoding_e::utf8_e;
                break;
            }
    switch (encoding) {
    case textEncoding_e::utf8_e:
        return utf8Mark + wideToUtf8(windows);
    case textEncoding_e::utf16le_e: {
        std::string bytes = utf16Mark;
        for (const char16_t unit : wideToUtf16(windows)) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        // The odd byte goes back after the units, so the file keeps its length.
        return bytes + file.trailingBytes;
    }
    case textEncoding_e::ansi_e:
        break;
    }
    // Reached only for ansi_e text whose characters all fit the code page.
    return wideToAnsi(windows);
}

std::string encodeTextFile(const std::wstring& text, textEncoding_e encoding)
{
    decodedText_t file;
    file.text = text;
    file.encoding = encoding;
    return encodeTextFile(file);
}
