// How Notepad reads and writes a text file: '\n' in the editor for every
// line break, and on disk each break as the file wrote it (CR LF, a lone CR
// or a bare LF; CR LF for a new one). The system's code page unless the
// file starts with a UTF-8 or UTF-16LE byte-order mark, in which case it is
// saved the same way it came, so that an edit does not change what it did
// not touch. A file with the UTF-8 mark whose bytes are not UTF-8 is read
// as the code page, which keeps every byte. A code-page text that gained a
// character the code page lacks is saved as UTF-8 with its mark.
#pragma once
#include <string>
#include <vector>

enum class textEncoding_e { ansi_e, utf8_e, utf16le_e };
enum class lineEnd_e { crLf_e, cr_e, lf_e };

struct decodedText_t {
    std::wstring text;
    textEncoding_e encoding = textEncoding_e::ansi_e;
    // One per '\n' of the text, in order; a break past the end is CR LF.
    std::vector<lineEnd_e> lineEnds;
    // The odd last byte of a UTF-16 file, which is no character but the
    // file's all the same.
    std::string trailingBytes;
};

decodedText_t decodeTextFile(const std::string& bytes);
std::string encodeTextFile(const decodedText_t& file);
// Every line break as CR LF.
std::string encodeTextFile(const std::wstring& text, textEncoding_e encoding);
