// A full disk for tests, whoever runs them (permissions do not stop root):
// while a writeLimit_t stands, no file of this process, nor of a process it
// starts meanwhile, grows past the limit; a write beyond it fails with
// EFBIG instead of raising SIGXFSZ.
#pragma once
#include <csignal>
#include <sys/resource.h>

class writeLimit_t {
public:
    // A negative limit leaves everything as it is.
    explicit writeLimit_t(long bytes);
    ~writeLimit_t();  // the limit and the signal as they were
    writeLimit_t(const writeLimit_t&) = delete;
    writeLimit_t& operator=(const writeLimit_t&) = delete;

    bool active() const { return active_; }

private:
    struct rlimit old_ {};
    bool active_ = false;
    bool handlerSet_ = false;
    void (*previousHandler_)(int) = SIG_DFL;
};
