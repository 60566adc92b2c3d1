#include "platform/fileFaultHook.h"
#include "platform/files.h"
#include "platform/printerSetting.h"
#include "platform/process.h"
#include "platform/qt/fileDialogHook.h"
#include "standins/notepad/notepadArgs.h"
#include "standins/notepad/notepadWindow.h"
#include "standins/notepad/textFileCodec.h"
#include "tests/support/printedPdf.h"
#include "tests/support/programProcess.h"
#include "tests/support/scriptedMessageBox.h"
#include "tests/support/tempPrefix.h"
#include "tests/support/waitUntil.h"
#include "tests/support/writeLimit.h"

#include <QPlainTextEdit>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// An optional /p in either case sets printing. The rest of the line, with outer blanks and one
// pair of quotes removed, is the path, with inner runs of blanks kept. /p counts only as a word of
// its own before the path: /prices.txt is a path, and a /p after the path stays part of it.
TEST(NotepadArgs, TheRestOfTheLineIsOnePath)
{
    const struct {
        const wchar_t* commandLine;
        bool print;
        const wchar_t* path;
    } cases[] = {
        {L"\"C:\\Windows/NOTEPAD.EXE\"", false, L""},
        {L"\"C:\\Windows/NOTEPAD.EXE\" /p", true, L""},
        {L"\"C:\\Windows/NOTEPAD.EXE\" /P C:\\Machine  logs\\Daily log.LOG  ", true, L"C:\\Machine  logs\\Daily log.LOG"},
        {L"NOTEPAD.EXE   C:\\a  b.txt", false, L"C:\\a  b.txt"},
        {L"NOTEPAD.EXE /p \"C:\\a  b.txt\"", true, L"C:\\a  b.txt"},
        {L"NOTEPAD.EXE x.txt /p", false, L"x.txt /p"},
        {L"NOTEPAD.EXE /prices.txt", false, L"/prices.txt"},
    };
    for (const auto& c : cases) {
        const notepadArgs_t parsed = parseNotepadCommandLine(c.commandLine);
        EXPECT_EQ(parsed.print, c.print) << c.commandLine;
        EXPECT_EQ(parsed.path, c.path) << c.commandLine;
    }
}

TEST(TextFileCodec, KeepsTheFilesEncodingAndWindowsLineEnds)
{
    const struct {
        std::string bytes;
        std::wstring text;
        textEncoding_e encoding;
    } cases[] = {
        {"12:01 \xB5m\r\nend\r\n", L"12:01 \u00b5m\nend\n", textEncoding_e::ansi_e},
        {"\xEF\xBB\xBFOhm \xCE\xA9\r\n", L"Ohm \u03a9\n", textEncoding_e::utf8_e},
        {std::string("\xFF\xFE" "a\0\r\0\n\0", 8), L"a\n", textEncoding_e::utf16le_e},
    };
    // Every case must round-trip. CRLF reads as \n and writes back as CRLF, the UTF-8 and UTF-16LE
    // byte-order marks choose the encoding, and no mark means the code page.
    for (const auto& c : cases) {
        const decodedText_t decoded = decodeTextFile(c.bytes);
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_EQ(decoded.encoding, c.encoding);
        EXPECT_EQ(encodeTextFile(decoded.text, decoded.encoding), c.bytes);
    }
    // What the code page cannot hold is not saved as '?'.
    EXPECT_EQ(encodeTextFile(L"\u03a9\n", textEncoding_e::ansi_e), "\xEF\xBB\xBF\xCE\xA9\r\n");
}

using NotepadWidget = prefixTest;

TEST_F(NotepadWidget, PrintsAFileWhosePathHasRunsOfBlanksAndNothingForAMissingFile)
{
    const std::wstring notepad = windowsFolder() + L"\\NOTEPAD.EXE";
    ASSERT_FALSE(findProgram(notepad).empty()) << "NOTEPAD.EXE is not in the Windows folder";
    ASSERT_TRUE(writeRawFile(L"C:\\Machine  logs\\My  Daily log 09Dec26.LOG",
                             "10:02:11 Layer 12 done\r\n10:02:40 XY HOME ERROR\r\n"));
    // A file of the collapsed name, which must not be the one printed.
    ASSERT_TRUE(writeRawFile(L"C:\\Machine logs\\My Daily log 09Dec26.LOG", "wrong file\r\n"));
    // The missing file runs first; the count check later confirms it printed nothing.
    for (const wchar_t* path : {L"C:\\Machine  logs\\No such log.LOG", L"C:\\Machine  logs\\My  Daily log 09Dec26.LOG"}) {
        int pid = 0;
        // As the logs page starts it: the path unquoted after "/p ".
        ASSERT_TRUE(startProcess(quoteArgument(notepad) + L" /p " + path, &pid));
        // kill with signal 0 fails once the process is gone, so this polls until the program has
        // exited.
        EXPECT_TRUE(waitUntil([pid] { return ::kill(pid, 0) != 0; }, 60s)) << "NOTEPAD.EXE /p did not exit";
    }
    const std::vector<std::string> pdfs = printedPdfs();
    ASSERT_EQ(pdfs.size(), 1u);
    // The PDF must carry the file name with both double blanks kept, which shows the
    // collapsed-name file was not the one printed.
    EXPECT_NE(pdfs[0].find("/My  Daily log 09Dec26.LOG 2"), std::string::npos) << pdfs[0];
    const std::vector<std::string> lines = textLines(pdfText(pdfs[0]));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "10:02:11 Layer 12 done");
    EXPECT_EQ(lines[1], "10:02:40 XY HOME ERROR");
}

TEST_F(NotepadWidget, PrintingSaysWhetherTheDocumentWentOutAndLeavesNoPartOfOne)
{
    const std::string notepad = findProgram(windowsFolder() + L"\\NOTEPAD.EXE");
    ASSERT_FALSE(notepad.empty()) << "NOTEPAD.EXE is not in the Windows folder";
    ASSERT_TRUE(writeRawFile(L"C:\\Logs\\Daily.LOG", "10:02:11 Layer 12 done\r\n10:02:40 XY HOME ERROR\r\n"));
    // This is the line the scripted answers write to standard error; the \r\n in the box text
    // appears there as literal backslash sequences.
    const char* notWritten = "message box \"Notepad\" [style 16]: Cannot print Daily.LOG.\\r\\nError: The file size "
                             "exceeds the limit allowed and cannot be saved.\\r\\n -> Ok\n";
    const struct {
        const char* what;
        const char* path;
        long writeLimit;  // bytes a file may hold; -1 no limit
        int exitCode;
        const char* says;  // the one box, as the answers write it on standard error
    } cases[] = {
        {"printed", "C:\\Logs\\Daily.LOG", -1, 0, nullptr},
        {"a partial write", "C:\\Logs\\Daily.LOG", 4096, 1, notWritten},
        // Standard error cannot grow either.
        {"0 bytes free", "C:\\Logs\\Daily.LOG", 0, 1, nullptr},
        {"a file that does not open", "C:\\Logs\\Missing.LOG", -1, 1,
         "message box \"Notepad\" [style 16]: Cannot open C:\\Logs\\Missing.LOG.\\r\\nError: The system cannot "
         "find the file specified.\\r\\n -> Ok\n"},
    };
    const std::string output = linuxPathOf(L"C:\\notepad output.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Old PDFs and the old output file are removed first, so the counts and output checked
        // below belong to this case alone.
        for (const std::string& pdf : printedPdfs())
            std::remove(pdf.c_str());
        std::remove(output.c_str());
        // The optional lets the process be built inside the block where the write limit applies,
        // and used after the limit is gone.
        std::optional<programProcess_t> program;
        {
            // The child takes the limit with it; this process is free again
            // once it has started.
            const writeLimit_t limit(c.writeLimit);
            // The arguments are /p and the path, the environment answers every message box with
            // Ok, and output names the file that captures standard error.
            program.emplace(notepad, programProcess_t::options_t{
                                         {"/p", c.path}, "", {{"QVR_MESSAGE_BOX_ANSWERS", "Ok"}}, output});
        }
        ASSERT_TRUE(program->started());
        EXPECT_EQ(program->wait(60s), std::optional<int>(c.exitCode));
        const std::vector<std::string> pdfs = printedPdfs();
        if (c.exitCode == 0) {
            EXPECT_EQ(program->output().find("message box"), std::string::npos) << program->output();
            ASSERT_EQ(pdfs.size(), 1u);
            // Larger than the partial write's limit: that row cuts a document.
            EXPECT_GT(std::filesystem::file_size(pdfs[0]), 4096u);
            // Both log lines must come out whole and in order, followed by a line "1".
            EXPECT_EQ(textLines(pdfText(pdfs[0])),
                      (std::vector<std::string>{"10:02:11 Layer 12 done", "10:02:40 XY HOME ERROR", "1"}));
            continue;
        }
        // A failed print must leave no PDF at all.
        EXPECT_TRUE(pdfs.empty());
        // Nothing else either: no temporary file of a document cut short.
        std::size_t left = 0;
        std::error_code error;
        // With the error_code overload, a folder that cannot be read ends the loop at once instead
        // of throwing. Only .txt files are allowed to remain.
        const std::string folder = linuxPathOf(printerSetting().pdfFolder);
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            left += entry.path().extension() == ".txt" ? 0 : 1;
        EXPECT_EQ(left, 0u);
        // The 0-bytes case has no expected text, since the program cannot write to standard error
        // either.
        if (c.says != nullptr) {
            const std::string said = program->output();
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
            // The first and last "message box" match at the same place only when exactly one box
            // was shown.
            EXPECT_EQ(said.find("message box"), said.rfind("message box")) << said;
        }
    }
}

TEST_F(NotepadWidget, AFileThatDoesNotOpenShowsAnEmptyEditorThatSavesUnderItsName)
{
    const std::wstring path = L"C:\\Logs\\new note.txt";
    // The file does not exist yet, so the window opens empty and takes the file's name as its
    // title.
    notepadWindow_t window(path);
    EXPECT_TRUE(window.editor()->toPlainText().isEmpty());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("new note.txt - Notepad"));
    window.editor()->insertPlainText(QStringLiteral("first\nsecond \u00b5"));
    // Typing marks the document as modified with a leading '*'.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("*new note.txt - Notepad"));
    // The folder is created only now; the save has to create the file in it.
    ASSERT_TRUE(createDirectory(L"C:\\Logs"));
    ASSERT_TRUE(window.save());
    // The new file is saved in the code page with CRLF breaks and no break added at the end, and
    // saving clears the '*'.
    EXPECT_EQ(readRawFile(path), std::optional<std::string>("first\r\nsecond \xB5"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("new note.txt - Notepad"));
}

// What the editor does not show of a file comes back as it was when one
// character (or line) is typed at the start and the file saved.
TEST_F(NotepadWidget, WhatWasNotTypedIsSavedByteForByte)
{
    // In each case, before is the file's bytes, typed is inserted at the start, and after is the
    // bytes expected once the file is saved.
    const struct {
        const char* what;
        std::string before;
        const char* typed;
        std::string after;
    } cases[] = {
        {"each line its own break", "a\r\nb\rc\nd", "x", "xa\r\nb\rc\nd"},
        {"a new line takes the file's break", "old\nlast\n", "new\n", "new\nold\nlast\n"},
        {"code page with a no-break space", "12\xA0mm \xB5\r\n", "x", "x12\xA0mm \xB5\r\n"},
        {"UTF-8 with a no-break space", "\xEF\xBB\xBF\xC2\xA0\xCE\xA9\n", "x", "\xEF\xBB\xBFx\xC2\xA0\xCE\xA9\n"},
        {"a UTF-8 mark before bytes that are not UTF-8", "\xEF\xBB\xBF" "a\xFF\xC3(\r\n", "x",
         "x\xEF\xBB\xBF" "a\xFF\xC3(\r\n"},
        {"UTF-16 with a lone CR and an odd last byte", std::string("\xFF\xFE" "a\0\r\0b\0\n\0" "Z", 11), "x",
         std::string("\xFF\xFE" "x\0a\0\r\0b\0\n\0" "Z", 13)},
    };
    const std::wstring path = L"C:\\Logs\\Daily.LOG";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeRawFile(path, c.before));
        notepadWindow_t window(path);
        // The cursor goes to the start so the typed text comes first. In the UTF-8 case the x
        // lands after the mark. In the case with bytes that are not UTF-8 it lands before the
        // mark, so that file was read in the code page with the mark kept as text.
        window.editor()->moveCursor(QTextCursor::Start);
        window.editor()->insertPlainText(QString::fromUtf8(c.typed));
        ASSERT_TRUE(window.save());
        EXPECT_EQ(readRawFile(path), std::optional<std::string>(c.after));
    }
}

// A file that cannot be read is refused and never saved over; a read-only
// one is not saved over either, and Save As still saves the text elsewhere.
TEST_F(NotepadWidget, AFileThatCannotBeReadOrIsReadOnlyIsNotSavedOver)
{
    const std::wstring path = L"C:\\Logs\\Daily.LOG";
    const std::string log = "10:02:11 Layer 12 done\r\n";
    ASSERT_TRUE(writeRawFile(path, log));
    const std::string linuxPath = linuxPathOf(path);
    // Each save dialog is counted, and the hook returns nullopt as if the user cancelled.
    int dialogs = 0;
    setFileDialogHook([&dialogs](const fileDialogRequest_t& request) -> std::optional<std::wstring> {
        ++dialogs;
        EXPECT_EQ(request.kind, fileDialogRequest_t::save_e);
        return std::nullopt;
    });
    {
        // Only reads of this one file fail, with EACCES; writes and other files are not touched.
        setFileFaultHook([&linuxPath](fileAccess_e access, const std::string& file, std::uint64_t) {
            return access == fileAccess_e::read_e && file == linuxPath ? EACCES : 0;
        });
        scriptedMessageBox_t boxes;
        boxes.expect({L"Cannot open C:\\Logs\\Daily.LOG.\r\nError: Access is denied.\r\n", false, L"Notepad",
                      MB_OK | MB_ICONEXCLAMATION});
        notepadWindow_t window(path);
        // The hook is removed right after the window is built, so the readRawFile checks below can
        // read the file.
        setFileFaultHook({});
        EXPECT_EQ(boxes.remaining(), 0u);
        // A refused file leaves the window untitled, so Save has no path and must ask for one.
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Untitled - Notepad"));
        EXPECT_TRUE(window.editor()->toPlainText().isEmpty());
        window.editor()->insertPlainText(QStringLiteral("typed"));
        // Saving asks where: the file it could not read is not the answer.
        EXPECT_FALSE(window.save());
        EXPECT_EQ(dialogs, 1);
        // The cancelled dialog leaves the log byte for byte as written.
        EXPECT_EQ(readRawFile(path), std::optional<std::string>(log));
    }

    // The file is made read-only for everyone.
    ASSERT_EQ(::chmod(linuxPath.c_str(), 0444), 0);
    notepadWindow_t window(path);
    window.editor()->insertPlainText(QStringLiteral("typed"));
    {
        scriptedMessageBox_t boxes;
        boxes.expect({L"Cannot save C:\\Logs\\Daily.LOG.\r\nError: Access is denied.\r\n", false, L"Notepad",
                      MB_OK | MB_ICONEXCLAMATION});
        EXPECT_FALSE(window.save());
    }
    // The failed save neither changed the bytes nor widened the permissions to get write access.
    EXPECT_EQ(readRawFile(path), std::optional<std::string>(log));
    struct stat info {};
    ASSERT_EQ(::stat(linuxPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    // The window stays modified, since nothing was saved.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("*Daily.LOG - Notepad"));

    setFileDialogHook([](const fileDialogRequest_t&) -> std::optional<std::wstring> { return L"C:\\Logs\\Copy.LOG"; });
    EXPECT_TRUE(window.saveAs());
    setFileDialogHook({});
    // Save As writes the typed text ahead of the log, because the cursor is at the start after
    // opening, and the title moves to the new name.
    EXPECT_EQ(readRawFile(L"C:\\Logs\\Copy.LOG"), std::optional<std::string>("typed" + log));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Copy.LOG - Notepad"));
}

}  // namespace
