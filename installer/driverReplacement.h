// Replacing the installed USB driver program. The running driver is asked to
// close (its own "/c", then the registry value it watches) and awaited
// through its single-instance mutex, for a bounded time. A driver that still
// holds its mutex then is left alone: its file is neither moved nor
// replaced, so the copy of the new driver meets the "Cannot copy" question,
// and the request is taken back so that a driver that was only slow goes on
// running. The file of a driver that closed is not deleted but moved aside,
// so that an installation that cannot put the new driver in place (a failed
// copy that the user cancels, a distribution that lacks the edition's
// driver) can put the old one back: the printer is never left without a
// driver.
//
// The set-aside copies are named "<driver>.old", "<driver>_2.old", ... in
// the order they were set aside: a new one takes the number after the
// highest found, so the highest is always the driver last removed.
#pragma once
#include <string>

class driverReplacement_t {
public:
    // The installed driver of the edition, in the installation folder.
    explicit driverReplacement_t(bool secondEdition);
    driverReplacement_t(const driverReplacement_t&) = delete;
    driverReplacement_t& operator=(const driverReplacement_t&) = delete;

    // The edition's driver program file name ("Kilmesh.exe" or "Wendaro.exe").
    static std::wstring driverFileName(bool secondEdition);

    // An installer killed between setting the driver aside and putting it
    // back leaves the printer without one. When the edition's driver is
    // missing from the folder, the copy set aside last is put back; older
    // copies are left as they are. True when one was put back.
    static bool restoreSetAside(const std::wstring& folder, bool secondEdition);
    // Once the edition's driver is in the folder, every set-aside copy of it
    // is older than it and goes. The number removed.
    static int removeSetAside(const std::wstring& folder, bool secondEdition);

    // Asks the running driver to close, waits up to 100 x 50 ms for it to
    // release its mutex, then moves the installed file aside (retrying for
    // up to 12 s while it stays in place). A driver that does not close is
    // left as it is.
    void closeAndSetAside();
    // Before each attempt to copy the new driver: true once the old driver
    // has closed. Otherwise false, with the last error saying that the file
    // is in use; on a retry the driver is asked and awaited once more
    // first, as the user may have ended it meanwhile.
    bool readyForNewDriver(bool retry);
    // After the copies: when the new driver is not in place, the old file
    // is put back.
    void finish(bool newDriverInPlace);

private:
    // True when no driver holds the mutex (any more) and its file is aside.
    bool closeDriverAndSetAside();
    bool waitForDriverToClose();
    void setAside();

    bool secondEdition_;
    std::wstring installedPath_;
    std::wstring asidePath_; // where the old file waits; empty when none was moved
    bool driverStillRuns_ = false;
};
