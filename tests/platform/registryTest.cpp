/*
 * Tests the registry layer, which keeps each hive, such as HKCU and HKLM, as a text file in the
 * prefix's registry folder. The registry functions return system error codes and carry values as a
 * type plus raw bytes, REG_SZ text being UTF-16LE with a terminator. Tests check the codes, the
 * values read back and the hive file's text. They also reread after caches are dropped, the file
 * is edited in place, reads fail through the file fault hook, or a child process started with
 * childProcess_t writes. registryHive_t is tested alone too: parse counts unreadable lines, and
 * its text() must parse again cleanly with the same content.
 */
#include "platform/codePage.h"
#include "platform/fileFaultHook.h"
#include "platform/lastError.h"
#include "platform/prefix.h"
#include "platform/registry.h"
#include "platform/registryHive.h"
#include "tests/support/childProcess.h"
#include "tests/support/tempPrefix.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Two sibling keys below one parent, so deleting the parent removes both.
const std::wstring kComm = L"SOFTWARE\\Brevanquillor\\qvrComm";
const std::wstring kOndrel = L"SOFTWARE\\Brevanquillor\\Ondrel";

// Any query failure reads as "<missing>", not only a missing value; found bytes are decoded with
// registryDataText.
std::wstring readText(HKEY root, const std::wstring& key, const std::wstring& name) {
    registryValue_t v;
    if (registryQueryValue(root, key, name, v) != ERROR_SUCCESS) return L"<missing>";
    return registryDataText(v.data);
}

// Stores the text as REG_SZ with the UTF-16LE bytes registryTextData gives, and returns the error
// code unchanged.
DWORD writeText(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    return registrySetValue(root, key, name, registryValue_t{REG_SZ, registryTextData(text)});
}

using RegistryTest = prefixTest;

TEST_F(RegistryTest, valuesAreStoredAsTextAndNamesIgnoreCase) {
    registryValue_t v;
    // Nothing exists before the first write: opening the key and querying a value both report
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(registryOpenKey(HKEY_CURRENT_USER, kComm), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registryQueryValue(HKEY_CURRENT_USER, kComm, L"BaseDirectory", v), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(writeText(HKEY_CURRENT_USER, kComm, L"BaseDirectory", L"D:/Data"), ERROR_SUCCESS);
    // Written under a key spelled in another case; its existing parents keep the spelling they got
    // from the write above.
    EXPECT_EQ(writeText(HKEY_CURRENT_USER, L"software\\BREVANQUILLOR\\Ondrel", L"To Close Master Program?", L"1"), ERROR_SUCCESS);
    // Key path and value name both match regardless of case.
    EXPECT_EQ(readText(HKEY_CURRENT_USER, L"Software\\brevanquillor\\QVRCOMM", L"basedirectory"), L"D:/Data");
    // The same key in the other hive stays empty.
    EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kComm, L"BaseDirectory"), L"<missing>");  // the other hive
    // Setting a value created every parent key on the way.
    EXPECT_EQ(registryOpenKey(HKEY_CURRENT_USER, L"SOFTWARE\\Brevanquillor"), ERROR_SUCCESS);  // parents exist

    // Stored bytes: REG_SZ as UTF-16LE with its terminator; on disk as text,
    // the names in the case first written.
    ASSERT_EQ(registryQueryValue(HKEY_CURRENT_USER, kOndrel, L"TO CLOSE MASTER PROGRAM?", v), ERROR_SUCCESS);
    EXPECT_EQ(v.type, REG_SZ);
    // One UTF-16LE unit for '1', then a two-byte zero terminator.
    EXPECT_EQ(v.data, (std::vector<unsigned char>{'1', 0, 0, 0}));
    // The hive file is read by its Linux path through drive Z:.
    const std::string file = readRawFile(L"Z:" + fs::path(prefix_.root()).wstring() + L"/registry/HKCU.reg").value_or("");
    // In the file a key is a bracketed line and each value a "name"="text" line below it.
    EXPECT_NE(file.find("[SOFTWARE\\Brevanquillor\\qvrComm]\n\"BaseDirectory\"=\"D:/Data\"\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\"To Close Master Program?\"=\"1\""), std::string::npos) << file;

    // Rewriting under another case keeps the first spelling.
    EXPECT_EQ(writeText(HKEY_CURRENT_USER, kComm, L"BASEDIRECTORY", L"C:\\x \"q\""), ERROR_SUCCESS);
    EXPECT_EQ(readText(HKEY_CURRENT_USER, kComm, L"BaseDirectory"), L"C:\\x \"q\"");
    const std::string again = readRawFile(L"Z:" + fs::path(prefix_.root()).wstring() + L"/registry/HKCU.reg").value_or("");
    // In the file the backslash and the quotes in the text are each escaped with a backslash.
    EXPECT_NE(again.find("\"BaseDirectory\"=\"C:\\\\x \\\"q\\\"\""), std::string::npos) << again;

    EXPECT_EQ(registryDeleteValue(HKEY_CURRENT_USER, kComm, L"basedirectory"), ERROR_SUCCESS);
    // A value already deleted, or one under a missing key, reports ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(registryDeleteValue(HKEY_CURRENT_USER, kComm, L"BaseDirectory"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registryDeleteValue(HKEY_CURRENT_USER, L"SOFTWARE\\Nobody", L"x"), ERROR_FILE_NOT_FOUND);
    // Deleting a key removes its subkeys too.
    EXPECT_EQ(registryDeleteKey(HKEY_CURRENT_USER, L"SOFTWARE\\BREVANQUILLOR"), ERROR_SUCCESS);
    EXPECT_EQ(registryOpenKey(HKEY_CURRENT_USER, kOndrel), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, otherTypesAndTheClassesRoot) {
    // REG_DWORD and REG_BINARY bytes must come back exactly, whatever their values.
    const registryValue_t dword{REG_DWORD, {1, 2, 3, 4}};
    const registryValue_t binary{REG_BINARY, {0, 0xFF, 0x10}};
    const registryValue_t oddText{REG_SZ, {'a', 0, 'b'}};  // no terminator: kept as bytes
    EXPECT_EQ(registrySetValue(HKEY_LOCAL_MACHINE, kOndrel, L"d", dword), ERROR_SUCCESS);
    EXPECT_EQ(registrySetValue(HKEY_LOCAL_MACHINE, kOndrel, L"b", binary), ERROR_SUCCESS);
    EXPECT_EQ(registrySetValue(HKEY_LOCAL_MACHINE, kOndrel, L"o", oddText), ERROR_SUCCESS);
    EXPECT_EQ(registrySetValue(HKEY_CLASSES_ROOT, L"CLSID\\{X}\\InprocServer32", L"", registryValue_t{REG_SZ, registryTextData(L"help.ocx")}),
              ERROR_SUCCESS);
    forgetPrefix();  // drop every cache: read the file afresh
    usePrefix(prefix_.root());
    registryValue_t v;
    // Value names are asked in upper case, against the lower-case names written.
    for (const auto& [name, expected] : {std::pair{L"D", dword}, std::pair{L"B", binary}, std::pair{L"O", oddText}}) {
        ASSERT_EQ(registryQueryValue(HKEY_LOCAL_MACHINE, kOndrel, name, v), ERROR_SUCCESS);
        EXPECT_EQ(v.type, expected.type);
        EXPECT_EQ(v.data, expected.data);
    }
    // A value set under HKEY_CLASSES_ROOT is read back from HKLM's SOFTWARE\Classes, with the key
    // in another case; the empty name is the key's default value.
    EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\clsid\\{X}\\InprocServer32", L""), L"help.ocx");
}

TEST_F(RegistryTest, malformedFileReadsAsMissingValuesAndIsKeptBesideOnce) {
    const std::wstring hive = L"Z:" + fs::path(prefix_.root()).wstring() + L"/registry/HKCU.reg";
    // One readable value, then an unterminated text, a line that is no entry, a dword with non-hex
    // digits, a key line without its closing bracket, and a value with no readable key above it.
    const std::string broken =
        "[SOFTWARE\\Brevanquillor\\qvrComm]\n"
        "\"BaseDirectory\"=\"D:/Data\"\n"
        "\"SU\"=\"unterminated\n"
        "garbage line\n"
        "\"Count\"=dword:xyz\n"
        "[SOFTWARE\\Brevanquillor\\Ondrel\n"
        "\"Orphan\"=\"lost\"\n";
    ASSERT_TRUE(writeRawFile(hive, broken));
    EXPECT_EQ(readText(HKEY_CURRENT_USER, kComm, L"BaseDirectory"), L"D:/Data");
    EXPECT_EQ(readText(HKEY_CURRENT_USER, kComm, L"SU"), L"<missing>");
    EXPECT_EQ(readText(HKEY_CURRENT_USER, kComm, L"Count"), L"<missing>");
    // The value below the broken key line is not read into the key before it.
    EXPECT_EQ(readText(HKEY_CURRENT_USER, kComm, L"Orphan"), L"<missing>");
    // readRawFile gives no value for a missing file: reading a malformed hive makes no ".bad"
    // copy.
    EXPECT_FALSE(readRawFile(hive + L".bad"));  // reading alone changes nothing

    EXPECT_EQ(writeText(HKEY_CURRENT_USER, kComm, L"New", L"v"), ERROR_SUCCESS);
    // The first write keeps the original text, byte for byte, in ".bad" before rewriting the hive.
    EXPECT_EQ(readRawFile(hive + L".bad").value_or(""), broken);
    // The rewrite keeps the readable values and adds the new one.
    EXPECT_EQ(readText(HKEY_CURRENT_USER, kComm, L"BaseDirectory"), L"D:/Data");
    EXPECT_EQ(readText(HKEY_CURRENT_USER, kComm, L"New"), L"v");
    registryHive_t clean;
    // The rewritten file parses with zero unreadable lines.
    EXPECT_EQ(clean.parse(readRawFile(hive).value_or("")), 0u);

    // The next rewrite has nothing unreadable to keep: the copy stays the original.
    EXPECT_EQ(writeText(HKEY_CURRENT_USER, kComm, L"New", L"w"), ERROR_SUCCESS);
    // The second rewrite leaves ".bad" holding the first malformed text.
    EXPECT_EQ(readRawFile(hive + L".bad").value_or(""), broken);
}

// Only a missing file is an empty hive. One that is there but cannot be
// read (an I/O error, no file handles left, a folder behind its name) fails
// the write with its error and stays as it was.
TEST_F(RegistryTest, aHiveThatCannotBeReadFailsTheWriteAndStaysAsItIs) {
    // The Linux path, the form the fault hook is given.
    const std::string hive = prefix_.root() + "/registry/HKCU.reg";
    struct row_t {
        int fault;  // through the fault hook; 0: the name is a link to a folder
        DWORD error;
    };
    // Rows: a read failing with EIO, a read failing with EMFILE, and a hive name that is a link to
    // a folder.
    for (const row_t& row : {row_t{EIO, 1117}, row_t{EMFILE, ERROR_TOO_MANY_OPEN_FILES}, row_t{0, ERROR_ACCESS_DENIED}}) {
        SCOPED_TRACE(row.error);
        std::error_code ec;
        // Each row starts from a missing hive, which reads as empty, so the write below creates
        // the file afresh.
        fs::remove(hive, ec);
        ASSERT_EQ(writeText(HKEY_CURRENT_USER, kComm, L"BaseDirectory", L"D:/Data"), ERROR_SUCCESS);
        std::string before = readRawFile(L"Z:" + fs::path(hive).wstring()).value_or("");
        ASSERT_NE(before, "");
        const std::shared_ptr<void> removeHook(nullptr, [](void*) { setFileFaultHook({}); });
        if (row.fault != 0) {
            // Only reads of the hive itself fail, so a refused write shows the hive is read before
            // anything is written.
            setFileFaultHook([&](fileAccess_e access, const std::string& path, std::uint64_t) {
                return access == fileAccess_e::read_e && path == hive ? row.fault : 0;
            });
        } else {
            fs::create_directories(prefix_.root() + "/elsewhere");
            fs::remove(hive);
            // The hive's name becomes a directory symlink to an empty folder.
            fs::create_directory_symlink(prefix_.root() + "/elsewhere", hive);
        }

        // Both a set and a delete fail with the row's error.
        EXPECT_EQ(writeText(HKEY_CURRENT_USER, kOndrel, L"To Close Master Program?", L"1"), row.error);
        EXPECT_EQ(registryDeleteValue(HKEY_CURRENT_USER, kComm, L"BaseDirectory"), row.error);
        // The hook is cleared before the checks so they can read the hive.
        setFileFaultHook({});
        if (row.fault != 0) {
            // The unchanged file, the old value and the absent new one show nothing was written.
            EXPECT_EQ(readRawFile(L"Z:" + fs::path(hive).wstring()).value_or(""), before);
            EXPECT_EQ(readText(HKEY_CURRENT_USER, kComm, L"BaseDirectory"), L"D:/Data");
            EXPECT_EQ(readText(HKEY_CURRENT_USER, kOndrel, L"To Close Master Program?"), L"<missing>");
        } else {
            // The link is still there and nothing was written into the folder it points to.
            EXPECT_TRUE(fs::is_symlink(hive));
            EXPECT_TRUE(fs::is_empty(prefix_.root() + "/elsewhere"));
            fs::remove(hive);
        }
        // A hive that failed to read is not taken for a malformed one: no ".bad" copy appears.
        EXPECT_FALSE(fs::exists(hive + ".bad"));
    }
}

TEST_F(RegistryTest, anEditOfTheFileIsSeenByTheNextRead) {
    EXPECT_EQ(writeText(HKEY_LOCAL_MACHINE, kOndrel, L"directory", L"C:\\Program Files\\Corvanta\\Ondrel"), ERROR_SUCCESS);
    EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kOndrel, L"directory"), L"C:\\Program Files\\Corvanta\\Ondrel");
    // Rewritten in place (same inode) by someone else.
    const std::string path = prefix_.root() + "/registry/HKLM.reg";
    {
        // "w" truncates and rewrites the existing file, keeping its inode, so the change must be
        // found without the file being replaced.
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("[SOFTWARE\\Brevanquillor\\Ondrel]\n\"directory\"=\"E:\\\\elsewhere\"\n", f);
        std::fclose(f);
    }
    // The next read returns the edited value, not the one cached by the read above.
    EXPECT_EQ(readText(HKEY_LOCAL_MACHINE, kOndrel, L"directory"), L"E:\\elsewhere");
}

// Runs in a child process started by this name through childProcess_t; args holds the strings
// given to start, and the return value is what wait() reports, 0 on success.
QVR_CHILD_HELPER(registryChildWrite) {
    // args: value name, text
    return writeText(HKEY_CURRENT_USER, kOndrel, utf8ToWide(args.at(0)), utf8ToWide(args.at(1))) == ERROR_SUCCESS ? 0 : 1;
}

QVR_CHILD_HELPER(registryChildExpect) {
    // 0 only when the value read in the child equals the expected text.
    return readText(HKEY_CURRENT_USER, kOndrel, utf8ToWide(args.at(0))) == utf8ToWide(args.at(1)) ? 0 : 1;
}

QVR_CHILD_HELPER(registryChildMany) {
    // Counts failed writes of 40 distinct names, so the parent sees 0 only if all of them
    // succeeded.
    int failures = 0;
    for (int k = 0; k < 40; ++k)
        failures += writeText(HKEY_CURRENT_USER, kComm, L"child" + std::to_wstring(k), L"c") != ERROR_SUCCESS;
    return failures;
}

TEST_F(RegistryTest, anotherProcessSeesWritesAndNoWriteIsLost) {
    EXPECT_EQ(readText(HKEY_CURRENT_USER, kOndrel, L"To Close Master Program?"), L"<missing>");  // cached now
    {
        childProcess_t child;
        ASSERT_TRUE(child.start("registryChildWrite", {"To Close Master Program?", "1"}));
        ASSERT_EQ(child.wait(), 0);
    }
    // The parent's cached miss is dropped and the child's value seen, with the name asked in
    // another case.
    EXPECT_EQ(readText(HKEY_CURRENT_USER, kOndrel, L"to close master program?"), L"1");
    // The opposite direction: the parent writes and the child must read the new value.
    EXPECT_EQ(writeText(HKEY_CURRENT_USER, kOndrel, L"To Close Master Program?", L"0"), ERROR_SUCCESS);
    {
        childProcess_t child;
        ASSERT_TRUE(child.start("registryChildExpect", {"To Close Master Program?", "0"}));
        EXPECT_EQ(child.wait(), 0);
    }
    // Both processes write at once: every value of both arrives.
    childProcess_t child;
    ASSERT_TRUE(child.start("registryChildMany"));
    for (int k = 0; k < 40; ++k) EXPECT_EQ(writeText(HKEY_CURRENT_USER, kComm, L"parent" + std::to_wstring(k), L"p"), ERROR_SUCCESS);
    ASSERT_EQ(child.wait(), 0);
    for (int k = 0; k < 40; ++k) {
        EXPECT_EQ(readText(HKEY_CURRENT_USER, kComm, L"parent" + std::to_wstring(k)), L"p");
        EXPECT_EQ(readText(HKEY_CURRENT_USER, kComm, L"child" + std::to_wstring(k)), L"c");
    }
}

TEST(RegistryHive, tolerantParseCountsUnreadableLines) {
    struct row_t {
        const char* text;
        std::size_t unreadable;
        std::size_t keys;
    };
    // The second row yields 2 keys because [A\B] brings its parent A; the BOM row accepts CRLF and
    // @ as the default value. A value before any key, trailing text, a dword over eight hex
    // digits, an empty hex item and a non-hex type are each one unreadable line; "[]", "[\\]" and
    // an unclosed key yield nothing; hex(7), an upper-case DWORD and an empty hex list are read.
    const row_t rows[] = {
        {"", 0, 0},
        {"; comment\n\n[A\\B]\n\"v\"=\"x\"\n", 0, 2},
        {"\xEF\xBB\xBF[A]\r\n@=\"default\"\r\n", 0, 1},
        {"\"v\"=\"before any key\"\n[A]\n", 1, 1},
        {"[A]\n\"v\"=\"x\" trailing\n\"w\"=dword:123456789\n\"h\"=hex:1,2,,3\n\"t\"=hex(zz):00\n", 4, 1},
        {"[]\n[\\\\]\n[A\n", 3, 0},
        {"[A]\n\"ok\"=hex(7):41,00,00,00\n\"d\"=DWORD:ff\n\"e\"=hex:\n", 0, 1},
    };
    for (const auto& r : rows) {
        registryHive_t hive;
        EXPECT_EQ(hive.parse(r.text), r.unreadable) << r.text;
        EXPECT_EQ(hive.keys().size(), r.keys) << r.text;
        registryHive_t again;
        // Whatever was read must write out as text that parses with no unreadable line and the
        // same content.
        EXPECT_EQ(again.parse(hive.text()), 0u) << r.text;
        EXPECT_TRUE(again.sameContent(hive)) << r.text;
    }
}

TEST(RegistryHive, keyLinesReadAndWrittenWithTheirParents) {
    struct row_t {
        const char* file;
        std::size_t unreadable;
        const char* written;  // after the header line
    };
    // A trailing backslash is dropped and a doubled one counts as one separator; a missing parent
    // such as Ab\c is added, and each key line follows a blank line. The accented row shows case
    // is ignored beyond ASCII too: the third key is taken as a child of the second, adding no
    // parent, yet keeps its own spelling.
    const row_t rows[] = {
        {"[A\\]\n[A\\\\B\\]\n\"v\"=\"1\"\n", 0, "\n[A]\n\n[A\\B]\n\"v\"=\"1\"\n"},
        {"[Ab]\n[Ab\\c\\\\d]\n[]\n[Ab\\e]\n", 1, "\n[Ab]\n\n[Ab\\c]\n\n[Ab\\c\\d]\n\n[Ab\\e]\n"},
        // A parent first written in another case keeps it; its child its own.
        {"[a]\n[A\\B]\n[a\\b\\c]\n", 0, "\n[a]\n\n[A\\B]\n\n[a\\b\\c]\n"},
        {"[\xC3\xA9]\n[\xC3\xA9\\\xC3\xBC]\n[\xC3\x89\\\xC3\x9C\\x]\n", 0,
         "\n[\xC3\xA9]\n\n[\xC3\xA9\\\xC3\xBC]\n\n[\xC3\x89\\\xC3\x9C\\x]\n"},
        // Keys that sort between a key and the parent it lacks.
        {"[A\\B!]\n[A\\B\\C]\n[A\\B \\x]\n", 0, "\n[A]\n\n[A\\B]\n\n[A\\B ]\n\n[A\\B \\x]\n\n[A\\B!]\n\n[A\\B\\C]\n"},
        // The same bytes again below an unreadable key line are a key of their own.
        {"[K]\n[K\n[K\\L]\n\"v\"=dword:1\n", 1, "\n[K]\n\n[K\\L]\n\"v\"=dword:00000001\n"},
    };
    for (const auto& r : rows) {
        registryHive_t hive;
        EXPECT_EQ(hive.parse(r.file), r.unreadable) << r.file;
        // The written text always starts with a fixed header comment line.
        EXPECT_EQ(hive.text(), std::string("; QVR registry hive (UTF-8)\n") + r.written) << r.file;
    }
}

TEST(RegistryHive, textValuesWrittenQuotedOrAsBytes) {
    // The value's units straddle the first word of four units at every place.
    auto units = [](std::initializer_list<unsigned> list) {
        std::vector<unsigned char> data;
        for (unsigned u : list) {
            data.push_back(static_cast<unsigned char>(u & 0xFF));
            data.push_back(static_cast<unsigned char>(u >> 8));
        }
        return data;
    };
    struct row_t {
        std::vector<unsigned char> data;
        const char* written;
    };
    // Printable text is quoted, with quote and backslash escaped and non-ASCII written as UTF-8. A
    // control character, an unpaired or misordered surrogate, a zero before the end, or a missing
    // terminator turns the value into hex(1) bytes; the terminator alone is an empty quoted
    // string.
    const row_t rows[] = {
        {registryTextData(L"abcdefgh"), "\"abcdefgh\""},
        {registryTextData(L"abc\"efgh"), "\"abc\\\"efgh\""},
        {registryTextData(L"abcdefg\\"), "\"abcdefg\\\\\""},
        {registryTextData(L" ~abcdef"), "\" ~abcdef\""},
        {registryTextData(L"abcd\u00E9fgh\u20AC"), "\"abcd\xC3\xA9" "fgh\xE2\x82\xAC\""},
        {registryTextData(L"abcd\U0001F600"), "\"abcd\xF0\x9F\x98\x80\""},
        {registryTextData(L"abc\x7F"), "hex(1):61,00,62,00,63,00,7f,00,00,00"},
        {registryTextData(L"abcdefg\x1F"), "hex(1):61,00,62,00,63,00,64,00,65,00,66,00,67,00,1f,00,00,00"},
        {units({'a', 'b', 0xD83D, 0}), "hex(1):61,00,62,00,3d,d8,00,00"},                // half a pair at the end
        {units({'a', 0xDE00, 0xD83D, 'b', 0}), "hex(1):61,00,00,de,3d,d8,62,00,00,00"},  // halves in the wrong order
        {units({'a', 'b', 'c', 'd', 0, 'e', 0}), "hex(1):61,00,62,00,63,00,64,00,00,00,65,00,00,00"},
        {units({'a', 'b'}), "hex(1):61,00,62,00"},  // no terminating zero
        {units({0}), "\"\""},
    };
    for (const auto& r : rows) {
        registryHive_t hive;
        // Sets the value on a hive in memory, with no file involved.
        hive.setValue(L"K", L"v", registryValue_t{REG_SZ, r.data});
        // Expected text: the header, a blank line, the key line, then the value line.
        EXPECT_EQ(hive.text(), std::string("; QVR registry hive (UTF-8)\n\n[K]\n\"v\"=") + r.written + "\n") << r.written;
        registryHive_t again;
        EXPECT_EQ(again.parse(hive.text()), 0u) << r.written;
        // The round trip must restore the exact bytes, hex form included.
        EXPECT_TRUE(again.sameContent(hive)) << r.written;
    }
}

TEST(RegistryHive, textDataIsUtf16WithItsTerminator) {
    struct row_t {
        std::wstring text;
        std::vector<unsigned char> data;
    };
    // The empty text is just the two-byte terminator; U+20AC is one unit, AC 20; U+1F600 becomes
    // the pair D83D DE00, low byte first; a wchar_t of 0x110000, beyond Unicode, is stored as
    // U+FFFD.
    const row_t rows[] = {
        {L"", {0, 0}},
        {L"abc", {'a', 0, 'b', 0, 'c', 0, 0, 0}},
        {L"a\u20AC", {'a', 0, 0xAC, 0x20, 0, 0}},
        {L"ab\U0001F600c", {'a', 0, 'b', 0, 0x3D, 0xD8, 0x00, 0xDE, 'c', 0, 0, 0}},
        {std::wstring(L"abc") + wchar_t(0x110000), {'a', 0, 'b', 0, 'c', 0, 0xFD, 0xFF, 0, 0}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(registryTextData(r.text), r.data);
        // Decoding gives the text back, except that the out-of-range character returns as U+FFFD.
        EXPECT_EQ(registryDataText(r.data), r.text.find(wchar_t(0x110000)) == std::wstring::npos ? r.text : L"abc\uFFFD");
    }
}

}  // namespace
