/*
 * Lowers the soft RLIMIT_FSIZE and ignores SIGXFSZ. handlerSet_ and active_ record which of the
 * two took effect, so the destructor restores only those.
 */
#include "tests/support/writeLimit.h"

writeLimit_t::writeLimit_t(long bytes)
{
    if (bytes < 0)
        return;
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    handlerSet_ = true;
    if (getrlimit(RLIMIT_FSIZE, &old_) != 0)
        return;
    struct rlimit limited = old_;
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

writeLimit_t::~writeLimit_t()
{
    if (active_)
        setrlimit(RLIMIT_FSIZE, &old_);
    if (handlerSet_)
        std::signal(SIGXFSZ, previousHandler_);
}
