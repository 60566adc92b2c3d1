// Wendaro.exe as the USB driver program, across processes: it holds the
// mutex "Wendaro is OK mutex" while it runs, a second instance leaves
// quietly, "To Close Master Program?" set to 1 (by a test or by "/c") makes
// it clear the value and exit, a stale 1 is cleared at start,
// "CLOSEMASTERPROGRAM" closes it, it writes "Wendaro.log", and a write of
// the request that fails is said.
#include "machine/globalNames.h"
#include "machine/registryUtils.h"
#include "platform/codePage.h"
#include "platform/files.h"
#include "platform/lastError.h"
#include "platform/namedMutex.h"
#include "standins/wendaro/wendaroDriver.h"
#include "tests/support/port8722Test.h"
#include "tests/support/processState.h"
#include "tests/wendaro/wendaroTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

using namespace wendaroTest;
using namespace std::chrono_literals;

namespace {

std::string programPath()
{
    if (const char* bin = std::getenv("QVR_BUILD_BIN"))
        return std::string(bin) + "/Wendaro.exe";
    // Run by hand: <build>/tests/tests_wendaro next to <build>/bin.
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
    path = path.substr(0, path.rfind('/'));
    return path.substr(0, path.rfind('/')) + "/bin/Wendaro.exe";
}

// The program in a child process, its standard output on a pipe.
class program_t {
public:
    explicit program_t(const std::vector<std::string>& args)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        const std::string path = programPath();
        std::vector<char*> argv = argvOf(path, args);
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_ = out[0];
    }
    // The same, but no file it writes may grow past `fileBytes` (a full
    // disk, as the program meets it: a write that fails), and its standard
    // error goes to a pipe too.
    program_t(const std::vector<std::string>& args, rlim_t fileBytes)
    {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        if (::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        const std::string path = programPath();
        std::vector<char*> argv = argvOf(path, args);
        const rlimit limit{fileBytes, fileBytes};
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec. An ignored
            // SIGXFSZ makes the write fail instead of killing the program.
            ::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || ::dup2(out[1], STDOUT_FILENO) < 0 ||
                ::dup2(err[1], STDERR_FILENO) < 0)
                ::_exit(127);
            const int nothing = ::open("/dev/null", O_RDONLY);
            if (nothing >= 0)
                ::dup2(nothing, STDIN_FILENO);
            ::execve(path.c_str(), argv.data(), environ);
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        output_ = out[0];
        errors_ = err[0];
    }
    ~program_t()
    {
        if (pid_ > 0 && !exitCode_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            ::close(output_);
        if (errors_ >= 0)
            ::close(errors_);
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The port of its "LISTENING <port>" line; nothing when it ended or
    // said nothing in time.
    std::optional<int> listeningPort(std::chrono::milliseconds timeout = 20s)
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{output_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            char c;
            const ssize_t n = ::read(output_, &c, 1);
            if (n <= 0)
                return std::nullopt;
            if (c == '\n')
                break;
            line += c;
        }
        if (line.rfind("LISTENING ", 0) != 0)
            return std::nullopt;
        return std::atoi(line.c_str() + 10);
    }

    std::optional<int> exitCode(std::chrono::milliseconds timeout = 20s)
    {
        if (exitCode_)
            return exitCode_;
        waitUntil(
            [&] {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_)
                    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return exitCode_.has_value();
            },
            timeout);
        return exitCode_;
    }

    // Everything it wrote to standard error, once it has ended.
    std::string errorOutput()
    {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        while (errors_ >= 0 && (n = ::read(errors_, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

private:
    static std::vector<char*> argvOf(const std::string& path, const std::vector<std::string>& args)
    {
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        return argv;
    }

    pid_t pid_ = -1;
    int output_ = -1;
    int errors_ = -1;
    std::optional<int> exitCode_;
};

int closeValue() { return regReadInt(wendaroDriver_t::closeKey, wendaroDriver_t::closeValueName, -1, HKEY_CURRENT_USER); }

void setCloseValue(int value)
{
    regWriteInt(wendaroDriver_t::closeKey, wendaroDriver_t::closeValueName, value, HKEY_CURRENT_USER);
}

bool mutexHeld() { return namedMutexExists(wendaroDriver_t::mutexName); }

}  // namespace

class wendaroProgramTest : public prefixTest {};

TEST_F(wendaroProgramTest, holdsTheMutexAndClosesWhenTheRegistrySaysSo)
{
    program_t first({"--port", "0", "--quiet"});
    ASSERT_TRUE(first.started());
    const auto port = first.listeningPort();
    ASSERT_TRUE(port);
    EXPECT_TRUE(mutexHeld());
    {
        rawClient_t client(*port);
        EXPECT_TRUE(client.receive().has_value());  // the greeting
    }
    // A second instance finds the mutex held and leaves quietly.
    program_t second({"--port", "0", "--quiet"});
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.listeningPort(100ms));
    EXPECT_TRUE(mutexHeld());

    setCloseValue(1);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(mutexHeld());
    EXPECT_EQ(closeValue(), 0);
    const auto log = readRawFile(getDriverLogPath());
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("Listening on port"), std::string::npos);
    EXPECT_NE(log->find("To Close Master Program?"), std::string::npos);
}

// "/c" asks only a running instance, and says whether it closed: at once
// when none runs, once the running one has released its mutex, and, when a
// stopped one still holds it at the end of the wait (shortened here by the
// time scale), that it did not close.
TEST_F(wendaroProgramTest, slashCAsksTheRunningInstanceOnlyAndSaysWhetherItClosed)
{
    enum class driver_e { none_e, running_e, stopped_e };
    struct row_t {
        driver_e driver;
        std::vector<std::string> args;
        int exitCode;
        std::string said;
        int closeValueAfter;
    };
    const row_t rows[] = {
        {driver_e::none_e, {"/c"}, 0, "Wendaro.exe: no instance is running; nothing to close\n", -1},
        {driver_e::running_e, {"/c"}, 0, "", 0},
        {driver_e::stopped_e, {"/c", "--time-scale", "20"}, 1,
         "Wendaro.exe: the running instance did not close: it still holds \"Wendaro is OK mutex\"\n", 1},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.driver));
        regDeleteValue(wendaroDriver_t::closeKey, wendaroDriver_t::closeValueName, HKEY_CURRENT_USER);
        std::optional<program_t> running;
        if (row.driver != driver_e::none_e) {
            running.emplace(std::vector<std::string>{"--port", "0", "--quiet"});
            ASSERT_TRUE(running->listeningPort());
            if (row.driver == driver_e::stopped_e) {
                ASSERT_EQ(::kill(running->pid(), SIGSTOP), 0);
                ASSERT_TRUE(waitUntil([&] { return processIsStopped(running->pid()); }, 20s));
            }
        }
        program_t closer(row.args, RLIM_INFINITY);
        EXPECT_EQ(closer.exitCode(), row.exitCode);
        EXPECT_EQ(closer.errorOutput(), row.said);
        // A driver that closed has cleared the request on its way out.
        EXPECT_EQ(closeValue(), row.closeValueAfter);
        EXPECT_EQ(mutexHeld(), row.driver == driver_e::stopped_e);
        if (row.driver == driver_e::stopped_e) {
            // Going on, it finds the request and closes.
            ::kill(running->pid(), SIGCONT);
        }
        if (running) {
            EXPECT_EQ(running->exitCode(), 0);
        }
    }
}

TEST_F(wendaroProgramTest, clearsAStaleRequestAndClosesOnRequest)
{
    setCloseValue(1);
    const std::string trace = prefix_.root() + "/trace.jsonl";
    program_t program({"--port", "0", "--quiet", "--trace", trace});
    const auto port = program.listeningPort();
    ASSERT_TRUE(port);
    EXPECT_EQ(closeValue(), 0);
    rawClient_t client(*port);
    ASSERT_TRUE(client.connectTo(0));
    const auto reply = client.exchange(wide("CLOSEMASTERPROGRAM"));
    ASSERT_TRUE(reply) << "the program closed before its reply went out";
    EXPECT_NE(find(*reply, wide("OK")), std::string::npos);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(mutexHeld());
    // Every message, one JSON object per line.
    std::ifstream lines(trace);
    std::string line;
    int count = 0;
    bool sawClose = false;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(line.front(), '{');
        sawClose = sawClose || line.find("\"CLOSEMASTERPROGRAM\"") != std::string::npos;
    }
    EXPECT_GE(count, 5);
    EXPECT_TRUE(sawClose);
}

// A write of "To Close Master Program?" that fails (the prefix's disk full:
// no file may grow) is said in one line and ends the program non-zero:
// "/c" that could not ask; a stale request that could not be cleared, so
// the program does not start only to close itself at once; a request that
// could not be cleared at close, which the next start would otherwise take
// for a new one.
TEST_F(wendaroProgramTest, aCloseRequestThatCannotBeWrittenIsSaid)
{
    // Nothing the program writes can grow past one byte; the registry holds
    // far more.
    constexpr rlim_t fullDisk = 1;
    const std::string why = wideToUtf8(systemErrorText(errnoToSystemError(EFBIG)));
    ASSERT_NE(why, "");
    const std::string reason = why.substr(0, why.find_last_not_of("\r\n") + 1) + "\n";
    setCloseValue(0);
    {
        // Another instance runs (it holds the mutex).
        namedMutex_t running(wendaroDriver_t::mutexName);
        program_t closer({"/c"}, fullDisk);
        EXPECT_EQ(closer.exitCode(), 1);
        EXPECT_EQ(closer.errorOutput(), "Wendaro.exe: cannot write \"To Close Master Program?\", so the running "
                                        "instance was not asked to close: " + reason);
        EXPECT_EQ(closeValue(), 0);
    }

    setCloseValue(1);
    {
        program_t stale({"--port", "0"}, fullDisk);
        EXPECT_EQ(stale.exitCode(), 1);
        EXPECT_FALSE(stale.listeningPort(100ms));
        EXPECT_EQ(stale.errorOutput(), "Wendaro.exe: Not started: cannot clear \"To Close Master Program?\", "
                                       "left set from before: " + reason);
        EXPECT_FALSE(mutexHeld());
    }

    setCloseValue(0);
    program_t program({"--port", "0"}, fullDisk);
    ASSERT_TRUE(program.listeningPort());
    setCloseValue(1);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.errorOutput(), "Wendaro.exe: Closed, but cannot clear \"To Close Master Program?\": " + reason);
    EXPECT_FALSE(mutexHeld());
    EXPECT_EQ(closeValue(), 1);
}

// A test that needs port 8722 skips while another program holds it, with a
// line that names the holder; for Wendaro.exe the line's own command, typed
// in a shell outside the holder's prefix, stops it.
TEST_F(wendaroProgramTest, aTakenPortNamesItsHolderAndHowToStopIt)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    wendaroConfig_t config;
    config.port = 0;
    config.machines.resize(1);
    int ownPort = 0;
    {
        wendaroServer_t server(config);
        ASSERT_TRUE(server.start());
        ownPort = server.port();
        EXPECT_EQ(portTakenNote(ownPort), "port " + std::to_string(ownPort) + " is taken by " +
                                              std::filesystem::path(self).filename().string() + " (process " +
                                              std::to_string(::getpid()) + ", " + self +
                                              "); stop it to run this test");
        server.stop();
    }
    // Once the holder is gone, the port names it no more. Another test
    // process may have taken the freed ephemeral port meanwhile, so the note
    // is not always empty.
    EXPECT_EQ(portTakenNote(ownPort).find("(process " + std::to_string(::getpid()) + ","), std::string::npos);

    program_t driver({"--port", "0", "--quiet"});
    const auto port = driver.listeningPort();
    ASSERT_TRUE(port);
    const std::string program = std::filesystem::canonical(programPath()).string();
    const std::string note = portTakenNote(*port);
    const std::string stop = "QVR_PREFIX=\"" + prefix_.root() + "\" \"" + program + "\" /c";
    EXPECT_EQ(note, "port " + std::to_string(*port) + " is taken by Wendaro.exe (process " +
                        std::to_string(driver.pid()) + ", " + program + "); stop it with " + stop);
    EXPECT_EQ(std::system(("env -u QVR_PREFIX sh -c '" + stop + "'").c_str()), 0);
    EXPECT_EQ(driver.exitCode(), 0);
    EXPECT_EQ(portTakenNote(*port).find("(process " + std::to_string(driver.pid()) + ","), std::string::npos);
}

class wendaroProgramPort8722Test : public port8722Test {};

TEST_F(wendaroProgramPort8722Test, servesTheDefaultPort)
{
    program_t program({"--quiet"});
    const auto port = program.listeningPort();
    ASSERT_TRUE(port);
    EXPECT_EQ(*port, 8722);
    rawClient_t client(8722);
    const auto answer = client.connectTo(0);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, wide("QVRcontrolConnect") + u32(1) + wide("Printer 1"));
    setCloseValue(1);
    EXPECT_EQ(program.exitCode(), 0);
}
