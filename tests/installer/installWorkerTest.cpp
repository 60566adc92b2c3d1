// The installation worker in a temporary prefix: what it copies for each
// kind of installation, the parameter backups, the replacement of a running
// driver (a child process holding the driver's mutex, and the real
// Wendaro.exe), the "Cannot copy" question, the shortcuts and the starts.
#include "installer/installDecision.h"
#include "installer/installWorker.h"
#include "installer/installerNames.h"
#include "installer/parameterBackups.h"
#include "machine/globalNames.h"
#include "machine/programUtils.h"
#include "machine/registryUtils.h"
#include "platform/codePage.h"
#include "platform/fileFaultHook.h"
#include "platform/lastError.h"
#include "platform/messageBoxHook.h"
#include "platform/namedMutex.h"
#include "platform/process.h"
#include "tests/installer/installerFixture.h"
#include "tests/support/childProcess.h"
#include "tests/support/processState.h"
#include "tests/support/programProcess.h"
#include "tests/support/queueWindow.h"
#include "tests/support/scriptedMessageBox.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace installerNames;

namespace {

// A driver program as the installer sees one: it holds the mutex and closes
// when the registry value asks it to, clearing the value.
QVR_CHILD_HELPER(holdDriverMutex) {
    namedMutex_t mutex(driverMutexName);
    for (int i = 0; mutex.isValid() && i < 6000; ++i) {
        if (regReadInt(slicerRegistryKey, closeDriverValueName, 0, HKEY_CURRENT_USER) == 1)
            return regWriteInt(slicerRegistryKey, closeDriverValueName, 0, HKEY_CURRENT_USER) ? 0 : 4;
        std::this_thread::sleep_for(10ms);
    }
    return 3;
}

// The number of a process that has ended.
pid_t endedProcessId() {
    char program[] = "true";
    char* argv[] = {program, nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ), 0);
    EXPECT_EQ(::waitpid(pid, nullptr, 0), pid);
    return pid;
}

// The installation as the dialog runs it: the worker to its end, then the
// finish (shortcuts and starts). The number of WM_APP posts.
std::size_t runInstallation(installWorker_t& worker, const std::function<void()>& beforeFinish = {}) {
    queueWindow_t window;
    worker.start(window.handle());
    EXPECT_TRUE(waitUntil([&] { return worker.isDone(); }, 60s));
    if (beforeFinish)
        beforeFinish();
    worker.finish();
    return window.count();
}

installChoice_t choiceOf(const std::string& flags) {
    installChoice_t choice;
    choice.updateOnly = flags.find('U') != std::string::npos;
    choice.installTechnician = flags.find('T') != std::string::npos;
    choice.installController = flags.find('C') != std::string::npos;
    choice.installDriver = flags.find('D') != std::string::npos;
    choice.secondEdition = flags.find('2') != std::string::npos;
    choice.shortcutFolder = L"Corvanta";
    return choice;
}

std::string newBytes(const std::wstring& name) {
    return "new " + wideToUtf8(name);
}
bool isProgram(const std::wstring& name) {
    return name.size() > 4 && name.substr(name.size() - 4) == L".exe";
}
std::wstring closeValue() {
    return regReadString(slicerRegistryKey, closeDriverValueName, L"(none)", HKEY_CURRENT_USER);
}

using InstallWorkerThreads = installerTest;

struct copyCase_t {
    std::string flags; // U update only, T technician, C controller, D driver, 2 second edition
    std::vector<std::wstring> distribution;
    std::vector<std::wstring> copied;
    std::vector<std::wstring> started;
    std::wstring finalStatus;
};

TEST_F(InstallWorkerThreads, CopiesWhatEachInstallationNeeds) {
    const std::vector<copyCase_t> cases = {
        {"U",
         {L"Pevrale.exe", L"Master_Parameters.txt", L"cube.zs"},
         {L"Master_Parameters.txt", L"Pevrale.exe"},
         {L"Wendaro.exe", L"Pevrale.exe"},
         L"Creating Shortcuts..."},
        {"T",
         {L"Tovrik.exe", L"Tovrik.chm", L"cube.zs", L"target_test.txt", L"Merolt.chm", L"Ostravel.exe",
          L"Dorvanel.exe"},
         {L"Ostravel.exe", L"Tovrik.chm", L"Tovrik.exe", L"cube.zs", L"target_test.txt"},
         {L"Wendaro.exe"},
         L"Installing new software..."},
        {"C",
         {L"Dorvanel.exe", L"Tovrik.exe", L"Pevrale.exe"},
         {L"Dorvanel.exe", L"Pevrale.exe"},
         {L"Wendaro.exe"},
         L"Installing new software..."},
        // The edition's driver is copied whatever installDriver says.
        {"T2",
         {L"Merolt.exe", L"Merolt.chm", L"Tovrik.chm", L"Kilmesh.exe"},
         {L"Kilmesh.exe", L"Merolt.chm", L"Merolt.exe"},
         {L"Kilmesh.exe"},
         L"Installing new software..."},
    };
    for (const copyCase_t& c : cases) {
        SCOPED_TRACE(c.flags);
        freshFolders();
        fs::remove_all(linuxPathOf(L"C:\\QVR_Printers"));
        ASSERT_TRUE(writeRawFile(L"C:/QVR_Printers/5/Settings/MachineParameters.txt", "parameters"));
        // Read-only installed copies, a program among them, are replaced
        // and left writable.
        const std::vector<std::wstring> readOnly = {masterParametersFileName, L"Pevrale.exe"};
        install(masterParametersFileName, "old", 0444);
        install(L"Pevrale.exe", "old", 0555);
        for (const std::wstring& name : c.distribution)
            distribute(name, newBytes(name), isProgram(name) ? 0755 : 0644);
        scriptedMessageBox_t noBoxes;
        const std::size_t startsBefore = starts().size();

        installWorker_t worker(choiceOf(c.flags));
        EXPECT_EQ(runInstallation(worker), 2u); // the copies' status line and the end

        std::vector<std::wstring> expected = c.copied;
        for (const std::wstring& name : readOnly) {
            if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
                expected.push_back(name);
                EXPECT_EQ(installed(name), "old");
            }
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(installedNames(), expected);
        for (const std::wstring& name : c.copied) {
            EXPECT_EQ(installed(name), newBytes(name));
            EXPECT_EQ(installedMode(name), isProgram(name) ? 0755u : 0644u);
        }
        EXPECT_EQ(fs::exists(linuxPathOf(L"C:/QVR_Printers/5/Backups")), worker.choice().updateOnly);
        EXPECT_EQ(worker.startUpdater(), worker.choice().updateOnly);
        EXPECT_EQ(worker.statusText(), c.finalStatus);
        std::vector<std::wstring> started;
        for (const std::wstring& name : c.started)
            started.push_back(installedStartLine(name));
        EXPECT_EQ(startsSince(startsBefore), started);
    }
}

TEST_F(InstallWorkerThreads, BacksUpEveryMachineFolderUnderTheDayName) {
    for (const auto& [folder, number] : std::vector<std::pair<std::wstring, int>>{{L"12", 12},
                                                                                  {L"12old", 12},
                                                                                  {L"12.bak", 12},
                                                                                  {L".", 0},
                                                                                  {L"..", 0},
                                                                                  {L"Backups", 0},
                                                                                  {L"99999999999", 0}})
        EXPECT_EQ(machineNumberOfFolder(folder), number) << wideToUtf8(folder);

    const std::wstring root = L"C:/QVR_Printers";
    ASSERT_TRUE(writeRawFile(root + L"/3/Settings/MachineParameters.txt", "machine 3"));
    ASSERT_TRUE(writeRawFile(root + L"/12/Settings/MachineParameters.txt", "machine 12"));
    ASSERT_TRUE(writeRawFile(root + L"/QVR_SHARE/Settings/MachineParameters.txt", "not a machine"));
    ASSERT_TRUE(writeRawFile(root + L"/Wendaro.log", "log"));
    fs::create_directories(linuxPathOf(root + L"/7")); // no parameters file yet
    // What a run killed while it backed up machine 3 left.
    const std::wstring unfinished = L"08Dec26.txt." + std::to_wstring(endedProcessId()) + L"-0.copying";
    ASSERT_TRUE(writeRawFile(root + L"/3/Backups/" + unfinished, "mach"));

    std::tm day{};
    day.tm_year = 2026 - 1900;
    day.tm_mon = 11;
    day.tm_mday = 8;
    day.tm_hour = 10;
    backupParameterFiles(timegm(&day));
    backupParameterFiles(timegm(&day));

    for (const std::wstring machine : {L"3", L"12"}) {
        const std::wstring backups = root + L"/" + machine + L"/Backups/";
        EXPECT_EQ(readRawFile(backups + L"08Dec26.txt"), "machine " + wideToUtf8(machine));
        EXPECT_EQ(readRawFile(backups + L"08Dec26_2.txt"), "machine " + wideToUtf8(machine));
        EXPECT_FALSE(readRawFile(backups + L"08Dec26_3.txt"));
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(linuxPathOf(backups)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"08Dec26.txt", "08Dec26_2.txt"}));
    }
    EXPECT_TRUE(fs::is_empty(linuxPathOf(root + L"/7/Backups")));
    EXPECT_FALSE(fs::exists(linuxPathOf(root + L"/QVR_SHARE/Backups")));
}

// The driver step against no driver, a child process holding the driver's
// mutex, and the real Wendaro.exe started from the installation folder on a
// free port (whose "/c" start by the worker is then real too). Copies that
// runs killed part-way set aside earlier are stale once the new driver is
// in place, and go with the old driver's.
TEST_F(InstallWorkerThreads, ClosesTheRunningDriverBeforeReplacingIt) {
    const std::string wendaro = builtProgram("Wendaro.exe");
    if (wendaro.empty())
        ADD_FAILURE() << "Wendaro.exe is not built";
    std::ifstream in(wendaro, std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string driver : {"none", "child", "Wendaro.exe"}) {
        if (driver == "Wendaro.exe" && wendaro.empty())
            continue;
        SCOPED_TRACE(driver);
        const bool real = driver == "Wendaro.exe";
        const std::string newDriver = real ? program : "new driver";
        regDeleteValue(slicerRegistryKey, closeDriverValueName, HKEY_CURRENT_USER);
        install(driverFile, real ? program : "old driver");
        install(L"Wendaro.exe.old", "stale driver");
        install(L"Wendaro.exe_2.old", "stale driver", 0555);
        distribute(driverFile, newDriver, 0755);
        // However the test ends, no driver outlives it.
        const std::shared_ptr<void> closeAtEnd(nullptr, [](void*) {
            if (namedMutexExists(driverMutexName)) {
                regWriteInt(slicerRegistryKey, closeDriverValueName, 1, HKEY_CURRENT_USER);
                waitUntil([] { return !namedMutexExists(driverMutexName); }, 30s);
            }
        });
        childProcess_t child;
        if (driver == "child") {
            ASSERT_TRUE(child.start("holdDriverMutex"));
        }
        if (real) {
            recordStarts(false);
            ASSERT_TRUE(
                startProcess(buildCommandLine(std::wstring(slicerFolder) + L"/" + driverFile, L"--port 0")));
        }
        if (driver != "none") {
            ASSERT_TRUE(waitUntil([] { return namedMutexExists(driverMutexName); }, 30s));
        }
        const std::size_t startsBefore = starts().size();

        installWorker_t worker(choiceOf("D"));
        EXPECT_EQ(runInstallation(worker, [this] { recordStarts(true); }),
                  3u); // closing, installing, the end

        EXPECT_FALSE(namedMutexExists(driverMutexName));
        // The driver clears the value on its way out; with no driver it is never written.
        EXPECT_EQ(closeValue(), driver == "none" ? L"(none)" : L"0");
        EXPECT_EQ(installed(driverFile), newDriver);
        EXPECT_EQ(installedNames(), std::vector<std::wstring>{driverFile}); // the old files are gone
        std::vector<std::wstring> started = {installedStartLine(driverFile)};
        if (!real)
            started.insert(started.begin(), closeRequestLine(driverFile));
        EXPECT_EQ(startsSince(startsBefore), started);
    }
}

using InstallWorkerSlow = installerTest;

// A driver that does not close (the installed Wendaro.exe, stopped) is
// waited for its 100 x 50 ms and then left alone: its file is neither moved
// nor replaced, the copy of the new driver asks "Cannot copy", and the
// request to close is taken back. Cancel keeps the old driver, which goes on
// running once it runs again; Retry, after the driver has been ended,
// installs the new one. Either way one driver is left, the installed file's.
TEST_F(InstallWorkerSlow, ADriverThatDoesNotCloseIsNotReplacedFromUnderIt) {
    const std::string wendaro = builtProgram("Wendaro.exe");
    ASSERT_FALSE(wendaro.empty()) << "Wendaro.exe is not built";
    const std::string installedDriver = linuxPathOf(std::wstring(slicerFolder) + L"\\" + driverFile);
    for (const int answer : {IDCANCEL, IDRETRY}) {
        SCOPED_TRACE(answer);
        freshFolders();
        regDeleteValue(slicerRegistryKey, closeDriverValueName, HKEY_CURRENT_USER);
        fs::copy_file(wendaro, installedDriver);
        fs::copy_file(wendaro, linuxPathOf(L"C:\\dist\\Wendaro.exe"));
        programProcess_t oldDriver(installedDriver, {{"--port", "0", "--quiet"}, linuxPathOf(slicerFolder), {}, {}});
        ASSERT_TRUE(waitUntil([] { return namedMutexExists(driverMutexName); }, 30s));
        oldDriver.kill(SIGSTOP);
        ASSERT_TRUE(waitUntil([&] { return processIsStopped(oldDriver.pid()); }, 30s));
        const ino_t oldFile = inodeOf(installedDriver);
        std::vector<shownBox_t> boxes;
        setMessageBoxHook([&](HWND owner, const std::wstring& text, const std::wstring& caption, unsigned style) {
            if (answer == IDRETRY) {
                // The technician ends the driver meanwhile.
                oldDriver.kill(SIGKILL);
                EXPECT_EQ(oldDriver.wait(30s), -1);
            }
            boxes.push_back({owner, text, caption, style, answer, true});
            return answer;
        });
        const std::shared_ptr<void> removeHook(nullptr, [](void*) { setMessageBoxHook({}); });
        // The worker's "/c" is real; the new driver's start at the end is
        // only recorded, as it would serve port 8722.
        recordStarts(false);
        const std::size_t startsBefore = starts().size();
        installWorker_t worker(choiceOf("D"));
        runInstallation(worker, [this] { recordStarts(true); });

        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"Cannot copy Wendaro.exe. Close this program if it's open, and retry.\r\nError: " +
                                     systemErrorText(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(boxes[0].style, 53u);
        EXPECT_EQ(closeValue(), L"0");
        EXPECT_EQ(installedNames(), std::vector<std::wstring>{driverFile});
        EXPECT_EQ(startsSince(startsBefore), std::vector<std::wstring>{installedStartLine(driverFile)});
        if (answer == IDCANCEL) {
            EXPECT_EQ(inodeOf(installedDriver), oldFile);
            oldDriver.kill(SIGCONT);
            EXPECT_TRUE(waitUntil([&] { return !processIsStopped(oldDriver.pid()); }, 30s));
            EXPECT_FALSE(oldDriver.hasEnded());
            EXPECT_TRUE(namedMutexExists(driverMutexName));
            EXPECT_EQ(inodeOf("/proc/" + std::to_string(oldDriver.pid()) + "/exe"), oldFile);
        } else {
            EXPECT_NE(inodeOf(installedDriver), oldFile);
            EXPECT_FALSE(namedMutexExists(driverMutexName));
        }
    }
}

TEST_F(InstallWorkerThreads, AsksToRetryAFailedCopyAndKeepsTheOldDriverOnCancel) {
    enum class fault_e { folderInTheWay_e, diskFull_e };
    struct case_t {
        std::string flags;
        std::wstring failing;
        fault_e fault;
        std::vector<int> answers;
        std::vector<std::wstring> installedAfter;
        std::wstring error;
    };
    const std::wstring accessDenied = L"Access is denied.\r\n";
    for (const case_t& c : std::vector<case_t>{
             // The distribution's driver cannot be read: Retry fails again, and
             // Cancel abandons the copies; the old driver stays, is started.
             {"UD", L"Wendaro.exe", fault_e::folderInTheWay_e, {IDRETRY, IDCANCEL}, {L"Wendaro.exe"}, accessDenied},
             // The installed updater is blocked by a folder until the Retry.
             {"UD",
              L"Pevrale.exe",
              fault_e::folderInTheWay_e,
              {IDRETRY},
              {L"Master_Parameters.txt", L"Pevrale.exe", L"Wendaro.exe"},
              accessDenied},
             // The disk fills part-way through the technician program: the
             // installed one stays whole, with nothing left beside it.
             {"TD",
              L"Tovrik.exe",
              fault_e::diskFull_e,
              {IDCANCEL},
              {L"Master_Parameters.txt", L"Pevrale.exe", L"Tovrik.exe", L"Wendaro.exe"},
              L"There is not enough space on the disk.\r\n"},
         }) {
        SCOPED_TRACE(wideToUtf8(c.failing));
        freshFolders();
        fs::remove_all(linuxPathOf(startMenuFolder));
        fs::remove_all(linuxPathOf(desktopFolder));
        fs::create_directories(linuxPathOf(startMenuFolder));
        fs::create_directories(linuxPathOf(desktopFolder));
        distribute(updaterFile, newBytes(updaterFile), 0755);
        distribute(masterParametersFileName, newBytes(masterParametersFileName));
        install(driverFile, "old driver");
        const bool technician = c.flags.find('T') != std::string::npos;
        if (technician) {
            install(technicianFile, "old technician");
            distribute(technicianFile, std::string(200000, 't'), 0755);
        }
        const std::string obstacle =
            linuxPathOf(c.failing == driverFile ? L"C:\\dist\\Wendaro.exe"
                                                : std::wstring(slicerFolder) + L"\\Pevrale.exe");
        if (c.failing != driverFile)
            distribute(driverFile, "new driver", 0755);
        if (c.fault == fault_e::folderInTheWay_e)
            fs::create_directories(obstacle);
        std::atomic<bool> diskFull{c.fault == fault_e::diskFull_e};
        setFileFaultHook([&](fileAccess_e access, const std::string& path, std::uint64_t offset) {
            const bool ofTheTechnician = fs::path(path).filename().string().rfind("Tovrik.exe", 0) == 0;
            return diskFull && access == fileAccess_e::write_e && ofTheTechnician && offset >= 65536 ? ENOSPC : 0;
        });
        const std::shared_ptr<void> removeHook(nullptr, [](void*) { setFileFaultHook({}); });
        std::mutex lock;
        std::vector<shownBox_t> boxes;
        setMessageBoxHook(
            [&](HWND owner, const std::wstring& text, const std::wstring& caption, unsigned style) {
                std::lock_guard<std::mutex> guard(lock);
                const int answer = boxes.size() < c.answers.size() ? c.answers[boxes.size()] : IDCANCEL;
                if (answer == IDRETRY && c.failing != driverFile)
                    fs::remove_all(obstacle);
                boxes.push_back({owner, text, caption, style, answer, true});
                return answer;
            });
        const std::size_t startsBefore = starts().size();
        installWorker_t worker(choiceOf(c.flags));
        runInstallation(worker);
        setMessageBoxHook({});

        ASSERT_EQ(boxes.size(), c.answers.size());
        for (const shownBox_t& box : boxes) {
            EXPECT_EQ(box.text, L"Cannot copy " + c.failing +
                                    L". Close this program if it's open, and retry.\r\nError: " + c.error);
            EXPECT_EQ(box.caption, L"Fennicot");
            EXPECT_EQ(box.style, 53u);
        }
        const bool cancelled = c.answers.back() == IDCANCEL;
        EXPECT_EQ(installedNames(), c.installedAfter);
        EXPECT_EQ(installed(driverFile), c.failing == driverFile ? "old driver" : "new driver");
        if (technician) {
            EXPECT_EQ(installed(technicianFile), "old technician");
        }
        EXPECT_EQ(worker.startUpdater(), !cancelled && worker.choice().updateOnly);
        // The shortcuts are made in any case (a cancelled copy left the
        // installed program whole, so they name a program that runs); the
        // updater starts only when all went well, the driver in any case.
        EXPECT_TRUE(fs::exists(linuxPathOf(std::wstring(startMenuFolder) + L"\\Embedded Update.lnk")));
        EXPECT_EQ(fs::exists(linuxPathOf(std::wstring(desktopFolder) + L"\\Tovrik.lnk")), technician);
        std::vector<std::wstring> started = {closeRequestLine(driverFile), installedStartLine(driverFile)};
        if (!cancelled)
            started.push_back(installedStartLine(updaterFile));
        EXPECT_EQ(startsSince(startsBefore), started);
    }
}

// The worker's steps in a process of their own, so that a test can kill it
// part-way: nothing is started, and no box is expected.
QVR_CHILD_HELPER(installInThisProcess) {
    setLauncherHook([](const std::wstring&) { return true; });
    installWorker_t worker(choiceOf(args.at(0)));
    worker.install();
    return 0;
}

// Runs the worker's steps in a process of their own and kills it while it
// copies `program`. The distribution's program is made a pipe that delivers
// part of the new file and then waits, so the kill comes at a known point
// of the copy; afterwards the distribution's file is gone.
void killWhileCopying(const std::string& flags, const std::wstring& program, const std::string& folder) {
    const std::string pipe = linuxPathOf(L"C:\\dist\\" + program);
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0755), 0);
    // Held open for writing: the copy waits for more instead of ending.
    const int writer = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::shared_ptr<void> closeWriter(nullptr, [writer, pipe](void*) {
        ::close(writer);
        fs::remove(pipe);
    });
    childProcess_t child;
    ASSERT_TRUE(child.start("installInThisProcess", {flags}));
    const std::string part(10000, 'n');
    ASSERT_EQ(::write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    // This run's copy of the program, as copyFile names it.
    const std::string copying = wideToUtf8(program) + "." + std::to_string(child.pid()) + "-";
    const auto copyHoldsThePart = [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().filename().string().rfind(copying, 0) == 0 && entry.file_size(ec) == part.size())
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(copyHoldsThePart, 30s));
    child.kill(SIGKILL);
    ASSERT_EQ(child.wait(30s), -1);
}

// An installer killed while it copies a program, then run again. What the
// kill leaves is a whole old program (for the driver, set aside); the next
// run removes the unfinished copy and puts the driver back.
TEST_F(InstallWorkerThreads, AKilledInstallationLeavesTheOldProgramsWholeAndTheNextRunTidiesUp) {
    struct case_t {
        std::string flags;
        std::wstring program;
        std::wstring oldProgramWhenKilled; // where the old program is then
    };
    for (const case_t& c : std::vector<case_t>{{"T", technicianFile, technicianFile},
                                               {"D", driverFile, L"Wendaro.exe.old"}}) {
        SCOPED_TRACE(wideToUtf8(c.program));
        freshFolders();
        const std::string oldBytes = "old " + wideToUtf8(c.program);
        install(c.program, oldBytes);
        killWhileCopying(c.flags, c.program, linuxPathOf(slicerFolder));
        ASSERT_FALSE(HasFatalFailure());

        const std::vector<std::wstring> left = installedNames();
        ASSERT_EQ(left.size(), 2u);
        EXPECT_NE(std::find(left.begin(), left.end(), c.oldProgramWhenKilled), left.end());
        EXPECT_EQ(installed(c.oldProgramWhenKilled), oldBytes);
        for (const std::wstring& name : left) {
            if (name != c.oldProgramWhenKilled) {
                EXPECT_EQ(name.substr(0, c.program.size() + 1), c.program + L".");
                EXPECT_EQ(name.substr(name.size() - 8), L".copying");
            }
        }

        // The next run, from a whole distribution, before its question.
        distribute(c.program, newBytes(c.program), 0755);
        EXPECT_EQ(decideInstallation().outcome, installOutcome_e::ask_e);
        EXPECT_EQ(installedNames(), std::vector<std::wstring>{c.program});
        EXPECT_EQ(installed(c.program), oldBytes);
    }
}

// Two runs killed in a row: the first after it had put driver 2 in place
// of driver 1, the second while it copied driver 3. Driver 2 came from a
// distribution built before driver 1 was installed, and a copy keeps its
// source's write time. The next run, with no driver in its distribution,
// puts back driver 2, the driver last set aside; once it has finished, no
// set-aside copy is left.
TEST_F(InstallWorkerThreads, AfterTwoKilledRunsTheDriverSetAsideLastComesBackAndNoneStays) {
    const std::string folder = linuxPathOf(slicerFolder);
    install(driverFile, "driver 1");
    install(technicianFile, "old technician");
    distribute(driverFile, "driver 2", 0755);
    const std::string driver2 = linuxPathOf(L"C:\\dist\\Wendaro.exe");
    fs::last_write_time(driver2, fs::last_write_time(driver2) - std::chrono::hours(24));
    killWhileCopying("TD", technicianFile, folder);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(installed(driverFile), "driver 2");
    killWhileCopying("D", driverFile, folder);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(installed(driverFile));

    distribute(technicianFile, newBytes(technicianFile), 0755);
    const installDecision_t decision = decideInstallation();
    ASSERT_EQ(decision.outcome, installOutcome_e::ask_e);
    EXPECT_EQ(installed(driverFile), "driver 2");
    scriptedMessageBox_t noBoxes;
    installWorker_t worker(decision.choice);
    runInstallation(worker);
    EXPECT_EQ(installedNames(), (std::vector<std::wstring>{technicianFile, driverFile}));
    EXPECT_EQ(installed(driverFile), "driver 2");
    EXPECT_EQ(installed(technicianFile), newBytes(technicianFile));
}

TEST_F(InstallWorkerThreads, MakesShortcutsAsTextLinkFiles) {
    using link_t = std::array<std::wstring, 3>; // link name, program, description
    const link_t update = {L"Embedded Update.lnk", L"Pevrale.exe",
                           L"Update the 3D printer's embedded software"};
    const link_t tovrik = {L"Tovrik.lnk", L"Tovrik.exe", L"Application for 3D printer technicians"};
    const link_t merolt = {L"Merolt.lnk", L"Merolt.exe", L"Application for 3D printer technicians"};
    const link_t dorvanel = {L"Dorvanel.lnk", L"Dorvanel.exe",
                             L"Advanced application for 3D printer technicians"};
    struct case_t {
        std::string flags;
        bool startMenuExists; // the Start-menu folder is not created
        std::vector<link_t> startMenu;
        std::vector<link_t> desktop;
    };
    for (const case_t& c : std::vector<case_t>{{"U", true, {update}, {}},
                                               {"TD", true, {update, tovrik}, {tovrik}},
                                               {"TC2", true, {update, merolt, dorvanel}, {merolt, dorvanel}},
                                               {"T", false, {}, {tovrik}}}) {
        SCOPED_TRACE(c.flags);
        fs::remove_all(linuxPathOf(startMenuFolder));
        fs::remove_all(linuxPathOf(desktopFolder));
        fs::create_directories(linuxPathOf(desktopFolder));
        if (c.startMenuExists)
            fs::create_directories(linuxPathOf(startMenuFolder));
        scriptedMessageBox_t noBoxes;

        installWorker_t(choiceOf(c.flags)).createShortcuts();

        for (const auto& [folder, links] : {std::make_pair(std::wstring(startMenuFolder), c.startMenu),
                                            std::make_pair(std::wstring(desktopFolder), c.desktop)}) {
            std::vector<std::string> expected, found;
            for (const link_t& link : links)
                expected.push_back(wideToUtf8(link[0]) + ":[Link]\r\nTarget=" +
                                   wideToUtf8(std::wstring(slicerFolder) + L"/" + link[1]) +
                                   "\r\nDescription=" + wideToUtf8(link[2]) + "\r\n");
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(linuxPathOf(folder), ec))
                found.push_back(
                    entry.path().filename().string() + ":" +
                    readRawFile(folder + L"\\" + utf8ToWide(entry.path().filename().string())).value_or(""));
            std::sort(expected.begin(), expected.end());
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, expected);
        }
    }
}

} // namespace
