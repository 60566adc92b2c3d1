/*
 * Holds one process-wide write-fault hook behind a mutex; setWriteFaultHook swaps it and
 * writeFaultFor asks it, from any thread.
 */
#include "platform/writeFaultHook.h"

#include <memory>
#include <mutex>

namespace {

std::mutex hookMutex;
std::shared_ptr<const writeFaultHook_t> currentHook;

}  // namespace

void setWriteFaultHook(writeFaultHook_t hook) {
    std::shared_ptr<const writeFaultHook_t> next;
    if (hook) next = std::make_shared<const writeFaultHook_t>(std::move(hook));
    std::lock_guard<std::mutex> lock(hookMutex);
    currentHook = std::move(next);
}

DWORD writeFaultFor(const std::string& linuxPath) {
    std::shared_ptr<const writeFaultHook_t> hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        // The copy keeps the hook alive while it runs outside the lock, even when another thread
        // replaces it meanwhile.
        hook = currentHook;
    }
    return hook ? (*hook)(linuxPath) : 0;
}
