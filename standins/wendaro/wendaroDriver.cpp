/*
 * Holds the single-instance and close-request handshake: a named mutex marks a running instance,
 * and an integer value under the current user's registry key asks it to close. A "/c" run calls
 * askRunningInstanceToClose and then waitForInstanceToClose, which polls instanceRuns; the serving
 * instance takes the mutex with takeMutex, reads the request with closeRequested and resets it
 * with clearCloseRequest, and the destructor releases the mutex. The text helpers build the
 * one-line failure messages, and log appends stamped ASCII lines under logMutex_.
 */
#include "standins/wendaro/wendaroDriver.h"

#include "machine/fileUtils.h"
#include "machine/globalNames.h"
#include "machine/registryUtils.h"
#include "machine/textFileIo.h"
#include "machine/timeTexts.h"
#include "machine/wstr.h"
#include "platform/codePage.h"
#include "platform/lastError.h"

#include <ctime>
#include <thread>

namespace {

// The system's text for a code on one line ("error N" when it has none).
std::wstring errorText(DWORD error)
{
    std::wstring text = systemErrorText(error);
    // The system text may end in a line break, which is stripped so the message stays on one line;
    // an empty text falls back to "error N", e.g. "error 5".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
    return text.empty() ? L"error " + toStr(static_cast<long long>(error)) : text;
}

DWORD writeCloseValue(int value)
{
    // The error code is read straight after the failed write, so no other call comes between them.
    return regWriteInt(wendaroDriver_t::closeKey, wendaroDriver_t::closeValueName, value, HKEY_CURRENT_USER)
               ? ERROR_SUCCESS
               : getLastError();
}

}  // namespace

wendaroDriver_t::wendaroDriver_t(std::wstring dataRoot) : dataRoot_(std::move(dataRoot)) {}

wendaroDriver_t::~wendaroDriver_t() { releaseMutex(); }

DWORD wendaroDriver_t::askRunningInstanceToClose()
{
    // With no instance nothing is written and success is returned; the caller tells this case
    // apart with instanceRuns.
    if (!instanceRuns())
        return ERROR_SUCCESS;
    return writeCloseValue(1);
}

bool wendaroDriver_t::instanceRuns() { return namedMutexExists(mutexName); }

bool wendaroDriver_t::waitForInstanceToClose(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Polls every 50 ms; with a zero bound it checks once, returning true only when no instance
    // runs.
    while (instanceRuns()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool wendaroDriver_t::takeMutex()
{
    // A second call while the mutex is held keeps it and returns true.
    if (mutex_)
        return true;
    bool existed = false;
    auto mutex = std::make_unique<namedMutex_t>(mutexName, &existed);
    // When it already existed, the local handle is dropped on return, so this object holds
    // nothing.
    if (!mutex->isValid() || existed)
        return false;
    mutex_ = std::move(mutex);
    return true;
}

void wendaroDriver_t::releaseMutex() { mutex_.reset(); }

bool wendaroDriver_t::closeRequested()
{
    // Any value other than 1, or a missing one read as 0, means no request.
    return regReadInt(closeKey, closeValueName, 0, HKEY_CURRENT_USER) == 1;
}

DWORD wendaroDriver_t::clearCloseRequest() { return writeCloseValue(0); }

std::wstring wendaroDriver_t::notAskedText(DWORD error)
{
    return L"cannot write \"To Close Master Program?\", so the running instance was not asked to close: " +
           errorText(error);
}

std::wstring wendaroDriver_t::notClearedAtStartText(DWORD error)
{
    return L"Not started: cannot clear \"To Close Master Program?\", left set from before: " + errorText(error);
}

std::wstring wendaroDriver_t::notClearedAtCloseText(DWORD error)
{
    return L"Closed, but cannot clear \"To Close Master Program?\": " + errorText(error);
}

std::wstring wendaroDriver_t::noneRunningText() { return L"no instance is running; nothing to close"; }

std::wstring wendaroDriver_t::didNotCloseText()
{
    return std::wstring(L"the running instance did not close: it still holds \"") + mutexName + L"\"";
}

std::wstring wendaroDriver_t::logPath() const { return dataRoot_ + L"/" + driverLogFileName; }

void wendaroDriver_t::log(const std::wstring& text)
{
    // The lock keeps lines from different threads from mixing; the folder is made each time in
    // case the data root is gone.
    std::lock_guard<std::mutex> guard(logMutex_);
    createFolder(dataRoot_);
    const std::time_t now = std::time(nullptr);
    std::wstring line = formatDate(now) + L" " + formatLocalTime(now, L"%H:%M:%S") + L" " + text;
    std::string ascii;
    for (wchar_t c : line)
        ascii += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    // Whole or not at all; text mode: the line end goes out as CR LF.
    appendTextFile(logPath(), ascii + '\n');
}
