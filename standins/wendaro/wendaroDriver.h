// wendaroDriver_t: Wendaro.exe's role as the USB driver program, as the
// installer and the technician program know it:
// - while it runs it holds the mutex "Wendaro is OK mutex"; a second
//   instance finds it held and leaves quietly;
// - the value "To Close Master Program?" under "SOFTWARE\Brevanquillor\Ondrel"
//   (current user) set to 1 asks it to close: it clears the value, stops
//   serving, releases the mutex and exits; a 1 left over from before is
//   cleared at start;
// - started with "/c" it only sets that value, and only when another
//   instance holds the mutex; it then waits (10 s at most) until that
//   instance has released the mutex, and says in one line when none ran or
//   when it did not close (then exiting non-zero);
// - a write of that value that fails is said in one line (and the program
//   exits non-zero): "/c" that could not ask, a stale 1 that could not be
//   cleared at start (the instance would close itself at once; it does not
//   start), a 1 that could not be cleared at close (the next start tries
//   again, as for any stale 1);
// - it writes "Wendaro.log" in the data root.
// Only the program uses this; an in-process server never takes the mutex.
#pragma once
#include "platform/namedMutex.h"
#include "platform/winConstants.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

class wendaroDriver_t {
public:
    static constexpr wchar_t mutexName[] = L"Wendaro is OK mutex";
    static constexpr wchar_t closeKey[] = L"SOFTWARE\\Brevanquillor\\Ondrel";
    static constexpr wchar_t closeValueName[] = L"To Close Master Program?";

    // The log goes to dataRoot + "/Wendaro.log".
    explicit wendaroDriver_t(std::wstring dataRoot);
    ~wendaroDriver_t();
    wendaroDriver_t(const wendaroDriver_t&) = delete;
    wendaroDriver_t& operator=(const wendaroDriver_t&) = delete;

    // "/c": sets the close request when another instance runs. 0 when it
    // was written or none runs, else the system error code of the write.
    static DWORD askRunningInstanceToClose();
    // How long "/c" waits for the running instance to close.
    static constexpr std::chrono::milliseconds closeWait{10000};
    static bool instanceRuns();
    // True once no instance holds the mutex; false when one still does
    // after `bound`.
    static bool waitForInstanceToClose(std::chrono::milliseconds bound);
    // False (and nothing held) when another instance holds the mutex.
    bool takeMutex();
    void releaseMutex();
    bool holdsMutex() const { return mutex_ != nullptr; }

    static bool closeRequested();
    // 0, or the system error code of the failed write.
    static DWORD clearCloseRequest();
    // The lines that say a write of the request failed, with the system's
    // text for the code.
    static std::wstring notAskedText(DWORD error);
    static std::wstring notClearedAtStartText(DWORD error);
    static std::wstring notClearedAtCloseText(DWORD error);
    // The lines of "/c" when there was nothing to close and when the
    // instance did not close.
    static std::wstring noneRunningText();
    static std::wstring didNotCloseText();

    std::wstring logPath() const;
    // One line "date hh:mm:ss text", whole or not at all.
    void log(const std::wstring& text);

private:
    std::wstring dataRoot_;
    std::unique_ptr<namedMutex_t> mutex_;
    std::mutex logMutex_;
};
