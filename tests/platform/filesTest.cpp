/*
 * Tests the platform file layer, which serves drive-letter paths written with either slash and in
 * any letter case from a folder tree under the per-test prefix that prefixTest sets up. Each test
 * makes files through the layer, or directly through std::filesystem and POSIX calls on the path
 * linuxPathOf gives. It then calls one operation and checks the result, the value left by
 * setLastError/getLastError and what is really on disk. The last error is set to 0 before each
 * checked failure, so a value left by an earlier call cannot pass. Fault hooks and spawned
 * processes are undone by shared_ptr deleters, which run even when an ASSERT leaves the test
 * early.
 */
#include "platform/codePage.h"
#include "platform/fileFaultHook.h"
#include "platform/files.h"
#include "platform/lastError.h"
#include "platform/paths.h"
#include "tests/support/tempPrefix.h"

#include <algorithm>
#include <filesystem>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// The POSIX environment, passed unchanged to every process these tests spawn with posix_spawn.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using FilesTest = prefixTest;

// Keeps only the names, in the order the search returned them, so one comparison checks both which
// entries were found and how they were sorted.
std::vector<std::wstring> names(const std::vector<fileEntry_t>& found) {
    std::vector<std::wstring> out;
    for (const auto& f : found) out.push_back(f.name);
    return out;
}

TEST_F(FilesTest, folderSearchIsCaseInsensitiveAndSortedWithDotEntries) {
    for (const wchar_t* f : {L"C:/logs/b.log", L"C:/logs/A.LOG", L"C:/logs/c.txt", L"C:/logs/Zeta", L"C:/logs/x.LOGX"})
        ASSERT_TRUE(writeRawFile(f, "1234"));
    ASSERT_TRUE(createDirectory(L"C:\\logs\\Sub"));

    // The pattern differs from the folder in case and slash and still lists it; "." and ".." come
    // first and the rest sort ignoring case, so "A.LOG" precedes "b.log", and "Sub" precedes
    // "x.LOGX" and "Zeta".
    EXPECT_EQ(names(findFiles(L"C:/LOGS/*.*")),
              (std::vector<std::wstring>{L".", L"..", L"A.LOG", L"b.log", L"c.txt", L"Sub", L"x.LOGX", L"Zeta"}));
    const auto logs = findFiles(L"c:\\logs\\*.log");
    // The extension must match as a whole, ignoring case: "*.log" takes "A.LOG" and "b.log" but
    // not "x.LOGX".
    ASSERT_EQ(names(logs), (std::vector<std::wstring>{L"A.LOG", L"b.log"}));
    // fullPath keeps the folder as the pattern spelled it, backslash included, and joins the name
    // as stored on disk with a forward slash.
    EXPECT_EQ(logs[0].fullPath, L"c:\\logs/A.LOG");
    // Four bytes, the length of "1234".
    EXPECT_EQ(logs[0].size, 4u);
    EXPECT_FALSE(logs[0].isFolder);
    EXPECT_EQ(names(findFiles(L"C:/logs/*.LOG")), names(logs));
    // Matches only the folder "Sub", although the pattern's letter is lower case.
    const auto sub = findFiles(L"C:/logs/s*");
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_TRUE(sub[0].isFolder);
    // A drive's root has no "." and "..".
    for (const auto& f : findFiles(L"C:\\*")) EXPECT_NE(f.name.substr(0, 1), L".");

    setLastError(0);
    EXPECT_TRUE(findFiles(L"C:/logs/*.zs").empty());
    // An existing folder with no match reports ERROR_FILE_NOT_FOUND, while a missing folder
    // reports ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(getLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(findFiles(L"C:/nowhere/*.*").empty());
    EXPECT_EQ(getLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, createDirectoryIsOneLevelOnly) {
    setLastError(0);
    // Only the last component is created: with the parent missing the call fails and, as the next
    // check shows, makes no parent either.
    EXPECT_FALSE(createDirectory(L"C:\\QVR_Printers\\12"));
    EXPECT_EQ(getLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(fs::exists(prefix_.driveC() + "/QVR_Printers"));

    EXPECT_TRUE(createDirectory(L"C:/QVR_Printers"));
    // The parent spelled in lower case resolves to the existing folder instead of making a second
    // one, which the on-disk check below confirms.
    EXPECT_TRUE(createDirectory(L"C:/qvr_printers/12"));  // created inside the existing folder
    EXPECT_TRUE(fs::is_directory(prefix_.driveC() + "/QVR_Printers/12"));
    // A second create under either spelling fails with ERROR_ALREADY_EXISTS rather than succeeding
    // quietly.
    for (const wchar_t* again : {L"C:/QVR_Printers", L"C:\\QVR_PRINTERS"}) {
        setLastError(0);
        EXPECT_FALSE(createDirectory(again));
        EXPECT_EQ(getLastError(), ERROR_ALREADY_EXISTS);
    }
    // The folder query, the removal and the existence check also resolve the name in any case.
    EXPECT_TRUE(isFolder(L"c:\\Qvr_Printers\\12"));
    EXPECT_TRUE(removeDirectory(L"C:/QVR_Printers/12"));
    EXPECT_FALSE(fileOrFolderExists(L"C:/QVR_Printers/12"));
}

TEST_F(FilesTest, missingFileAndMissingFolderGiveDifferentErrors) {
    ASSERT_TRUE(createDirectory(L"C:/here"));
    setLastError(0);
    // Both lookups fail the same way; the error tells them apart by whether the folder part
    // exists.
    EXPECT_EQ(getFileAttributes(L"C:/here/none.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(getLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(getFileAttributes(L"C:/gone/none.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(getLastError(), ERROR_PATH_NOT_FOUND);
    // Deleting a missing file in an existing folder reports the same error as the attribute
    // lookup.
    EXPECT_FALSE(deleteFile(L"C:/here/none.txt"));
    EXPECT_EQ(getLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, copyKeepsModeAndTimeAndRefusesWhatTheSystemRefuses) {
    ASSERT_TRUE(writeRawFile(L"C:/dist/Wendaro.exe", "program"));
    const std::string src = linuxPathOf(L"C:/dist/Wendaro.exe");
    // The source is made executable and back-dated 48 hours, so the checks below can tell a copied
    // mode and time from the defaults a new file would get.
    ASSERT_EQ(::chmod(src.c_str(), 0755), 0);
    const auto old = fs::file_time_type(fs::last_write_time(src) - std::chrono::hours(48));
    fs::last_write_time(src, old);
    ASSERT_TRUE(createDirectory(L"C:/inst"));

    // The source is named in another case with backslashes; false lets the copy overwrite a
    // target, though none exists yet.
    EXPECT_TRUE(copyFile(L"C:\\DIST\\wendaro.EXE", L"C:/inst/Wendaro.exe", false));
    const std::string dst = linuxPathOf(L"C:/inst/Wendaro.exe");
    EXPECT_EQ(readRawFile(L"C:/inst/wendaro.exe").value_or(""), "program");
    EXPECT_EQ(fs::status(dst).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(fs::last_write_time(dst), old);

    struct row_t {
        const wchar_t* from;
        const wchar_t* to;
        bool failIfExists;
        DWORD error;
    };
    // Each row must fail with its error: an existing target under failIfExists, the source onto
    // itself under another case, a missing source, and a missing target folder.
    const row_t failures[] = {
        {L"C:/dist/Wendaro.exe", L"C:/inst/WENDARO.exe", true, ERROR_FILE_EXISTS},
        {L"C:/dist/Wendaro.exe", L"C:/dist/wendaro.exe", false, ERROR_SHARING_VIOLATION},  // itself
        {L"C:/dist/none.exe", L"C:/inst/none.exe", false, ERROR_FILE_NOT_FOUND},
        {L"C:/dist/Wendaro.exe", L"C:/nowhere/Wendaro.exe", false, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& f : failures) {
        setLastError(0);
        EXPECT_FALSE(copyFile(f.from, f.to, f.failIfExists)) << fs::path(f.to).string();
        EXPECT_EQ(getLastError(), f.error) << fs::path(f.to).string();
    }
    // None of the failed copies, including the one onto itself, touched the source.
    EXPECT_EQ(readRawFile(L"C:/dist/Wendaro.exe").value_or(""), "program");

    // A read-only copy refuses to be overwritten or deleted until it is made normal.
    ASSERT_EQ(::chmod(dst.c_str(), 0555), 0);
    // Mode 0555 lacks the owner's write bit, which the layer reports as FILE_ATTRIBUTE_READONLY.
    EXPECT_EQ(getFileAttributes(L"C:/inst/Wendaro.exe") & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
    setLastError(0);
    EXPECT_FALSE(copyFile(L"C:/dist/Wendaro.exe", L"C:/inst/Wendaro.exe", false));
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(deleteFile(L"C:/inst/Wendaro.exe"));
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
    // Clearing the read-only state keeps the execute bit, as the next check shows, and then lets
    // the delete succeed.
    EXPECT_TRUE(setFileNormal(L"C:/inst/Wendaro.exe"));
    EXPECT_EQ(fs::status(dst).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_TRUE(deleteFile(L"C:/inst/WENDARO.EXE"));
    EXPECT_FALSE(fs::exists(dst));
}

// Lists a folder straight from disk, sorted bytewise, so any leftover temporary file beside a
// target shows up in the comparison.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A copy that fails part-way, the disk full or the source unreadable after
// its first 64 KB, leaves the target as it was and nothing beside it.
TEST_F(FilesTest, aCopyThatFailsPartWayLeavesTheTargetAsItWas) {
    // 200000 bytes run well past the 65536-byte offset where the hook starts failing, so each
    // failure comes after part of the file has been copied.
    const std::string program(200000, 'n');
    ASSERT_TRUE(writeRawFile(L"C:/dist/Tovrik.exe", program));
    // The target already holds other content, which each failing copy must leave unchanged.
    ASSERT_TRUE(writeRawFile(L"C:/inst/Tovrik.exe", "old program"));
    const std::string folder = linuxPathOf(L"C:/inst");
    struct row_t {
        fileAccess_e access;
        int fault;
        DWORD error;
        const wchar_t* text;
    };
    // Row one fails a write with ENOSPC and expects ERROR_DISK_FULL and its message; row two fails
    // a read with EIO and expects the numeric error in the row and its message.
    for (const row_t& row : {row_t{fileAccess_e::write_e, ENOSPC, ERROR_DISK_FULL, L"There is not enough space on the disk.\r\n"},
                             row_t{fileAccess_e::read_e, EIO, 1117,
                                   L"The request could not be performed because of an I/O device error.\r\n"}}) {
        SCOPED_TRACE(row.error);
        // Owns no pointer; its deleter clears the hook when the loop body ends, even if an ASSERT
        // returns early.
        const std::shared_ptr<void> removeHook(nullptr, [](void*) { setFileFaultHook({}); });
        int asked = 0;
        // The hook gets the access kind, the Linux path and the offset, and returns the errno to
        // inject, 0 for none. It fails only accesses of the row's kind at or past 64 KB on files
        // whose names begin with the copied file's name, which also covers a temporary file named
        // after the target.
        setFileFaultHook([&](fileAccess_e access, const std::string& path, std::uint64_t offset) {
            const std::string name = fs::path(path).filename().string();
            if (access != row.access || name.rfind("Tovrik.exe", 0) != 0 || offset < 65536) return 0;
            ++asked;
            return row.fault;
        });
        setLastError(0);
        EXPECT_FALSE(copyFile(L"C:/dist/Tovrik.exe", L"C:/inst/Tovrik.exe", false));
        EXPECT_EQ(getLastError(), row.error);
        EXPECT_EQ(systemErrorText(getLastError()), row.text);
        // Exactly one faulted access: the copy stops at the first error instead of retrying.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(readRawFile(L"C:/inst/Tovrik.exe").value_or(""), "old program");
        // No temporary file is left beside the target.
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"Tovrik.exe"});
    }
    // With the hook gone the same copy succeeds, so the failures above came only from the injected
    // faults.
    EXPECT_TRUE(copyFile(L"C:/dist/Tovrik.exe", L"C:/inst/Tovrik.exe", false));
    EXPECT_TRUE(readRawFile(L"C:/inst/Tovrik.exe") == program);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"Tovrik.exe"});
}

// The clean-up after a killed copier takes only the unfinished copies of
// ended processes: a user's file that merely ends like one, and the copy of
// a copier still at work, stay.
TEST_F(FilesTest, theCleanUpRemovesOnlyTheCopiesOfEndedCopiers) {
    // /bin/true is spawned and reaped, so its pid names a process known to have ended.
    char program[] = "true";
    char* argv[] = {program, nullptr};
    pid_t ended = -1;
    ASSERT_EQ(::posix_spawn(&ended, "/bin/true", nullptr, nullptr, argv, environ), 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string endedPid = std::to_string(ended);
    // The test's own pid stands for a copier still running.
    const std::string ownPid = std::to_string(::getpid());
    struct row_t {
        std::string name;
        bool removed;
    };
    // Only names of the form file.pid-number.copying, with a non-empty file part and the pid of an
    // ended process, are removed; a missing "-number", a non-digit number, an empty file part, a
    // running pid or no pid at all keep the file.
    const row_t rows[] = {
        {"notes.copying", false},
        {"Tovrik.exe." + endedPid + "-0.copying", true},
        {"08Dec26.txt." + endedPid + "-12.copying", true},
        {"Tovrik.exe." + ownPid + "-3.copying", false},
        {"Tovrik.exe." + endedPid + ".copying", false},
        {"Tovrik.exe." + endedPid + "-x.copying", false},
        {"." + endedPid + "-0.copying", false},
    };
    std::vector<std::string> kept;
    for (const row_t& row : rows) {
        ASSERT_TRUE(writeRawFile(L"C:/inst/" + utf8ToWide(row.name), "part"));
        if (!row.removed) kept.push_back(row.name);
    }
    // A folder of that form is no copy.
    const std::string folder = "Tovrik.exe." + endedPid + "-1.copying";
    ASSERT_TRUE(createDirectory(L"C:/inst/" + utf8ToWide(folder)));
    kept.push_back(folder);
    std::sort(kept.begin(), kept.end());

    // Returns how many copies it removed: the two rows marked true.
    EXPECT_EQ(removeUnfinishedCopies(L"C:\\inst"), 2);
    // Everything else, the folder included, is still on disk.
    EXPECT_EQ(namesIn(linuxPathOf(L"C:/inst")), kept);
}

// A program that runs from the target refuses the copy before anything is
// written, although a rename would replace its file.
TEST_F(FilesTest, aRunningProgramRefusesTheCopy) {
    ASSERT_TRUE(writeRawFile(L"C:/dist/Busy.exe", "new program"));
    ASSERT_TRUE(createDirectory(L"C:/inst"));
    const std::string busy = linuxPathOf(L"C:/inst/Busy.exe");
    // A copy of /bin/sleep at the target is the running program; its argument makes it sleep 600
    // seconds, far beyond the test.
    fs::copy_file("/bin/sleep", busy);
    ASSERT_EQ(::chmod(busy.c_str(), 0755), 0);
    std::string name = "Busy.exe";
    std::string argument = "600";
    char* argv[] = {name.data(), argument.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, busy.c_str(), nullptr, nullptr, argv, environ), 0);
    // Kills and reaps the sleeper at scope end, even if an assertion fails first.
    const std::shared_ptr<void> endIt(nullptr, [pid](void*) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    });
    setLastError(0);
    // The target named in another case still resolves to the running file.
    EXPECT_FALSE(copyFile(L"C:/dist/Busy.exe", L"C:/inst/busy.EXE", false));
    EXPECT_EQ(getLastError(), ERROR_SHARING_VIOLATION);
    // The default equals the new content, so this also fails if the target cannot be read; it must
    // still hold the sleep program.
    EXPECT_NE(readRawFile(L"C:/inst/Busy.exe").value_or("new program"), "new program");
    // The refusal leaves no temporary file beside the target.
    EXPECT_EQ(namesIn(linuxPathOf(L"C:/inst")), std::vector<std::string>{"Busy.exe"});
}

// A whole-file replacement renames over the target, which this platform
// allows whatever the target's attribute says: the read-only attribute
// must refuse it as the system does, and a replaced file keeps its
// permissions.
TEST_F(FilesTest, replaceKeepsThePermissionsAndRefusesAReadOnlyFile) {
    struct row_t {
        const char* name;
        mode_t mode;
        bool replaced;
    };
    const std::string folder = linuxPathOf(L"C:/s");
    // Mode 0640 lets the replacement through; 0444 and 0555, both without the owner's write bit,
    // must be refused.
    for (const row_t& row : {row_t{"shared with the group", 0640, true}, row_t{"read-only", 0444, false},
                             row_t{"read-only program", 0555, false}}) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(writeRawFile(L"C:/s/MachineParameters.txt", "old\r\n"));
        const std::string target = linuxPathOf(L"C:/s/MachineParameters.txt");
        ASSERT_EQ(::chmod(target.c_str(), row.mode), 0);
        setLastError(0);
        // The target is named in another case; the new content is given whole.
        EXPECT_EQ(replaceFile(L"C:/S/machineparameters.TXT", "new\r\n"), row.replaced);
        EXPECT_EQ(readRawFile(L"C:/s/MachineParameters.txt").value_or(""), row.replaced ? "new\r\n" : "old\r\n");
        // On success the error stays at the 0 set before the call.
        EXPECT_EQ(getLastError(), row.replaced ? 0u : ERROR_ACCESS_DENIED);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The mode is the old one in every row, for a replaced file as for a refused one.
        EXPECT_EQ(st.st_mode & 07777, row.mode);
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"MachineParameters.txt"});
        // Makes the file writable again so the next row's writeRawFile can overwrite it.
        ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    }
}

TEST_F(FilesTest, moveReplacesAndInfoReportsTheNameOnDisk) {
    ASSERT_TRUE(writeRawFile(L"C:/s/MachineParameters.txt", "old"));
    ASSERT_TRUE(writeRawFile(L"C:/s/new.tmp", "new"));
    // The target is spelled in another case; the moved file takes the existing on-disk name
    // instead of adding a second file.
    EXPECT_TRUE(moveFileReplace(L"C:/s/new.tmp", L"C:/s/machineparameters.TXT"));
    EXPECT_EQ(readRawFile(L"C:/s/MachineParameters.txt").value_or(""), "new");
    EXPECT_FALSE(fileOrFolderExists(L"C:/s/new.tmp"));
    fileEntry_t info;
    ASSERT_TRUE(getFileInfo(L"c:/S/MACHINEPARAMETERS.TXT", info));
    // getFileInfo, asked in another case, reports the name as stored on disk; size 3 is the length
    // of "new".
    EXPECT_EQ(info.name, L"MachineParameters.txt");
    EXPECT_EQ(info.size, 3u);
    EXPECT_GT(info.lastWrite, 0);
    EXPECT_GT(info.creation, 0);
}

TEST_F(FilesTest, configuredFoldersExistAndTempFilesAreNew) {
    for (const std::wstring& folder : {windowsFolder(), systemFolder(), tempFolder(), specialFolder(CSIDL_DESKTOPDIRECTORY),
                                       specialFolder(CSIDL_COMMON_PROGRAMS)}) {
        // Each configured folder must be non-empty, exist and lie on drive C.
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(isFolder(folder)) << fs::path(folder).string();
        EXPECT_EQ(folder.substr(0, 3), L"C:\\");
    }
    EXPECT_EQ(specialFolder(5), L"");
    // Two calls with the same folder and prefix must give two different new files.
    const std::wstring a = createTempFile(tempFolder(), L".TMP");
    const std::wstring b = createTempFile(tempFolder(), L".TMP");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    // The name begins with the folder, a backslash and the four-character prefix: 1 + 4 = 5
    // characters past the folder.
    EXPECT_EQ(a.substr(0, tempFolder().size() + 5), tempFolder() + L"\\.TMP");
    // The name ends in a lower-case ".tmp" whatever the prefix's case.
    EXPECT_EQ(a.substr(a.size() - 4), L".tmp");
    // The file exists and is empty; "x" as the default makes a missing file fail.
    EXPECT_EQ(readRawFile(a).value_or("x"), "");
}

}  // namespace
