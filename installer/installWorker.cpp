/*
 * Carries out an installation choice in two halves. install() runs on a worker thread: parameter
 * backups for update-only runs, the old driver closed and set aside, the driver copied before the
 * other files, then the set-aside copies settled. finish() runs on the window's thread once the
 * done event is set: it makes the shortcuts and starts the installed programs. The status text is
 * the only state both threads touch, under statusLock_. Each WM_APP post is only a signal to read
 * it again.
 */
#include "installer/installWorker.h"

#include "installer/driverReplacement.h"
#include "installer/installerNames.h"
#include "installer/parameterBackups.h"
#include "machine/fileUtils.h"
#include "machine/globalNames.h"
#include "machine/messageBox.h"
#include "machine/programUtils.h"
#include "machine/systemInfo.h"
#include "machine/wstr.h"
#include "platform/files.h"
#include "platform/windowTable.h"

#include <ctime>
#include <optional>
#include <utility>

using namespace installerNames;

installWorker_t::installWorker_t(installChoice_t choice) : choice_(std::move(choice)) {}

installWorker_t::~installWorker_t() = default;

void installWorker_t::start(HWND window) {
    window_ = window;
    thread_.start(&installWorker_t::threadProcedure, this);
}

unsigned installWorker_t::threadProcedure(void* argument) {
    auto* worker = static_cast<installWorker_t*>(argument);
    worker->install();
    // The done event is set before the post, so a window that reacts to the post already sees
    // isDone true.
    worker->done_.set();
    postMessage(worker->window_, WM_APP, 0, 0);
    return 0;
}

std::wstring installWorker_t::statusText() const {
    lockGuard_t guard(statusLock_);
    return statusText_;
}

// With post false the text changes without waking the window; the next post shows it, such as the
// thread's final one.
void installWorker_t::setStatus(const std::wstring& text, bool post) {
    {
        lockGuard_t guard(statusLock_);
        statusText_ = text;
    }
    if (post)
        postMessage(window_, WM_APP, 0, 0);
}

void installWorker_t::install() {
    if (choice_.updateOnly)
        backupParameterFiles(std::time(nullptr));

    // The replacement exists only when a driver is installed. Without it, copyDriver gets null and
    // copies without waiting for any old driver.
    std::optional<driverReplacement_t> driver;
    if (choice_.installDriver) {
        driver.emplace(choice_.secondEdition);
        setStatus(L"Closing old driver...", true);
        driver->closeAndSetAside();
    }

    setStatus(L"Installing new software...", true);
    bool driverCopied = false;
    bool abandoned = false;
    // A Cancel on any failed copy throws endThread_t, which skips the remaining copies but still
    // reaches the driver's settlement below.
    try {
        driverCopied = copyDriver(driver ? &*driver : nullptr);
        copyTheOtherFiles();
    } catch (const endThread_t&) {
        abandoned = true;
    }
    // When the new driver was not copied, the old file moves back. When it was copied, the
    // set-aside file is only forgotten here and removed by the call below.
    if (driver)
        driver->finish(driverCopied);
    // What earlier runs, killed part-way, set aside is older than the driver
    // now in place.
    driverReplacement_t::removeSetAside(getSlicerFolder(), choice_.secondEdition);
    // An abandoned run never asks for the updater to start.
    if (abandoned)
        return;

    if (choice_.updateOnly) {
        // Shown by the final post.
        setStatus(L"Creating Shortcuts...", false);
        startUpdater_ = true;
    }
}

bool installWorker_t::copyDriver(driverReplacement_t* replacement) {
    const std::wstring name = driverReplacement_t::driverFileName(choice_.secondEdition);
    if (replacement == nullptr)
        return copyFileWithRetry(name);
    // Before each attempt the replacement says whether the old driver has closed. While it runs,
    // the attempt fails with a sharing violation, so the message names that error, and Retry asks
    // and awaits the driver again.
    return copyFileWithRetry(name, [replacement](bool retry) { return replacement->readyForNewDriver(retry); });
}

void installWorker_t::copyTheOtherFiles() {
    copyFileWithRetry(updaterFile);
    copyFileWithRetry(masterParametersFileName);
    if (choice_.installController)
        copyFileWithRetry(controllerFile);
    if (choice_.installTechnician) {
        copyFileWithRetry(choice_.secondEdition ? secondEditionTechnicianFile : technicianFile);
        copyFileWithRetry(choice_.secondEdition ? secondEditionTechnicianHelpFile : technicianHelpFile);
        copyFileWithRetry(cubeModelFile);
        copyFileWithRetry(targetTestFile);
    }
    copyFileWithRetry(ostravelFile);
}

bool installWorker_t::copyFileWithRetry(const std::wstring& name,
                                        const std::function<bool(bool retry)>& targetFree) {
    // A file missing from the distribution is skipped without a question; for the driver, this
    // false puts the old one back.
    if (!fileExists(name))
        return false;
    const std::wstring target = getSlicerFolder() + L"/" + name;
    // A read-only installed copy must not stop the copy.
    setFileNormal(target);
    // The first attempt passes retry false, and every attempt after a Retry passes true. The loop
    // ends only on a successful copy or a throw.
    for (bool retry = false;; retry = true) {
        // When targetFree answers false the copy is not tried, so lastErrorText reports the error
        // that targetFree set.
        if ((!targetFree || targetFree(retry)) && copyFile(name, target, false))
            break;
        const std::wstring text = wstr_t() << L"Cannot copy " << name
                                           << L". Close this program if it's open, and retry."
                                           << L"\r\nError: " << lastErrorText();
        if (messageBox(text, MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
            throw endThread_t();
    }
    // Cleared again after the copy, so the installed file does not keep a read-only attribute that
    // the copy may have brought along.
    setFileNormal(target);
    return true;
}

void installWorker_t::finish() {
    // Waits without limit for the worker thread; it has normally ended already, since finish
    // follows the done signal.
    thread_.join(INFINITE);
    createShortcuts();
    const std::wstring folder = getSlicerFolder();
    // Whatever was installed; a missing program simply does not start.
    runProgram(folder + L"/" + driverReplacement_t::driverFileName(choice_.secondEdition), L"", true);
    if (startUpdater_)
        runProgram(folder + L"/" + updaterFile, L"", true);
}

void installWorker_t::createShortcuts() {
    const std::wstring startMenu = getSpecialFolder(CSIDL_COMMON_PROGRAMS);
    const std::wstring desktop = getSpecialFolder(CSIDL_DESKTOPDIRECTORY);
    const std::wstring folder = getSlicerFolder();
    // An unknown special folder would put the links at the root of the drive.
    const std::wstring programs =
        startMenu.empty() ? std::wstring() : startMenu + L"\\" + choice_.shortcutFolder;
    auto link = [](const std::wstring& where, const std::wstring& target, const std::wstring& name,
                   const std::wstring& description) {
        if (!where.empty())
            createShortcut(target, where + L"/" + name, description);
    };

    link(programs, folder + L"/" + updaterFile, L"Embedded Update.lnk",
         L"Update the 3D printer's embedded software");
    if (choice_.installTechnician) {
        const std::wstring title = choice_.secondEdition ? secondEditionTechnicianTitle : technicianTitle;
        // The technician's target is built from its title, not from the distribution file name
        // that was copied.
        const std::wstring target = folder + L"/" + title + L".exe";
        const std::wstring description = L"Application for 3D printer technicians";
        link(programs, target, title + L".lnk", description);
        link(desktop, target, title + L".lnk", description);
    }
    if (choice_.installController) {
        const std::wstring target = folder + L"/" + controllerFile;
        const std::wstring description = L"Advanced application for 3D printer technicians";
        link(programs, target, std::wstring(controllerTitle) + L".lnk", description);
        link(desktop, target, std::wstring(controllerTitle) + L".lnk", description);
    }
}

hresult_t installWorker_t::createShortcut(const std::wstring& target, const std::wstring& link,
                                          const std::wstring& description) {
    return saveShellLink(target, description, link);
}
