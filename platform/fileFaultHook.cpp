/*
 * Keeps the single process-wide file-fault hook and answers fileFault with it. The hook sits in a
 * shared pointer that is copied under the mutex and called outside it, so replacing the hook never
 * frees one that is still running.
 */
#include "platform/fileFaultHook.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace {

struct state_t {
    std::mutex lock;
    std::shared_ptr<const fileFaultHook_t> hook;
    // Every registry read and file copy asks; without a hook they need not lock.
    std::atomic<bool> installed{false};
};

state_t& state() {
    // Allocated once and never freed, so calls made during static destruction still find it.
    static state_t* instance = new state_t;
    return *instance;
}

}  // namespace

void setFileFaultHook(fileFaultHook_t hook) {
    std::shared_ptr<const fileFaultHook_t> next;
    if (hook) next = std::make_shared<const fileFaultHook_t>(std::move(hook));
    auto& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.installed = next != nullptr;
    s.hook = std::move(next);
}

int fileFault(fileAccess_e access, const std::string& linuxPath, std::uint64_t offset) {
    auto& s = state();
    if (!s.installed) return 0;
    std::shared_ptr<const fileFaultHook_t> hook;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        hook = s.hook;
    }
    return hook ? (*hook)(access, linuxPath, offset) : 0;
}
