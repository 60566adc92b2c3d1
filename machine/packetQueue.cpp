/*
 * Implements the queue over a deque whose front is entry removed_, so the packet at index i is
 * entry removed_ + i. Queue state is guarded by lock_, while waitMutex_ and left_ serve only the
 * sleeping waiters. Every removal goes through removedLocked, which advances removed_ before
 * waking them. Discarded entries stay in the deque, listed in the sorted discarded_ vector, until
 * dropDiscardedFrontLocked removes them from the front while nothing awaits a reply.
 */
#include "machine/packetQueue.h"

#include "machine/spinWait.h"

#include <algorithm>
#include <chrono>

packetQueue_t::packetQueue_t(sharedLock_t& lock) : lock_(lock) {}

packetQueue_t::~packetQueue_t()
{
    lockGuard_t guard(lock_);
    packets_.clear();
}

bool packetQueue_t::push(const packetBuffer_t& packet, std::uint64_t* entry)
{
    lockGuard_t guard(lock_);
    // Index 0 is skipped because the front may already be on the wire. With removed_ at 10, index
    // 3 is entry 13.
    for (std::size_t i = 1; i < packets_.size(); ++i) {
        // A discarded packet no longer counts, so an equal packet pushed later is queued anew.
        if (packets_[i] == packet && !isDiscardedLocked(removed_.load() + i)) {
            if (entry != nullptr)
                *entry = removed_.load() + i;
            return true;
        }
    }
    // The new packet's entry is read before the push_back: with removed_ 10 and 2 queued, it is
    // 12.
    if (entry != nullptr)
        *entry = removed_.load() + packets_.size();
    packets_.push_back(packet);
    if (pushSignal_ != nullptr)
        pushSignal_->set();
    return false;
}

void packetQueue_t::setPushSignal(event_t* signal)
{
    lockGuard_t guard(lock_);
    pushSignal_ = signal;
}

bool packetQueue_t::hasDuplicate(const packetBuffer_t& packet)
{
    lockGuard_t guard(lock_);
    for (std::size_t i = 1; i < packets_.size(); ++i)
        if (packets_[i] == packet && !isDiscardedLocked(removed_.load() + i))
            return true;
    return false;
}

bool packetQueue_t::isDiscardedLocked(std::uint64_t entry) const
{
    return std::binary_search(discarded_.begin(), discarded_.end(), entry);
}

void packetQueue_t::dropDiscardedFrontLocked()
{
    // Stops while a reply is awaited, because the in-flight front may leave only through
    // dropFront. Each discarded front counts as removed, so its waiters see hasLeft.
    while (!awaitingReply_ && !packets_.empty() && !discarded_.empty() && discarded_.front() == removed_.load()) {
        discarded_.erase(discarded_.begin());
        packets_.pop_front();
        removedLocked(1);
    }
}

int packetQueue_t::discard(std::uint64_t from, std::uint64_t below,
                           const std::function<bool(const packetBuffer_t&)>& keep)
{
    lockGuard_t guard(lock_);
    const std::uint64_t first = removed_.load();
    int count = 0;
    // Starting at 1 while awaiting a reply keeps the in-flight front from ever being thrown away.
    for (std::size_t i = awaitingReply_ ? 1 : 0; i < packets_.size(); ++i) {
        const std::uint64_t entry = first + i;
        if (entry < from || entry >= below || isDiscardedLocked(entry) || keep(packets_[i]))
            continue;
        // Insertion at upper_bound keeps discarded_ ascending, which isDiscardedLocked's
        // binary_search relies on.
        discarded_.insert(std::upper_bound(discarded_.begin(), discarded_.end(), entry), entry);
        // Watchers of a discarded entry later learn from unwatch that it left without its reply.
        for (watched_t& w : watched_)
            if (w.entry == entry)
                w.cleared = true;
        ++count;
    }
    // The packets just discarded that now lead the queue leave at once.
    dropDiscardedFrontLocked();
    // The sender may sleep until something is queued: what now leads the
    // queue is sendable.
    if (count > 0 && pushSignal_ != nullptr)
        pushSignal_->set();
    return count;
}

void packetQueue_t::removedLocked(std::size_t n)
{
    if (n == 0)
        return;
    // The counter rises before the wake-up, so each woken waiter's hasLeft sees the new count.
    removed_.fetch_add(n);
    // The flag is set only when a thread was inside waitUntilLeft at the time.
    if (waiting_.load() > 0)
        releasedWaiter_.store(true);
    wakeWaiters();
}

void packetQueue_t::watch(std::uint64_t entry)
{
    lockGuard_t guard(lock_);
    watched_.push_back(watched_t{entry, false});
}

bool packetQueue_t::unwatch(std::uint64_t entry)
{
    lockGuard_t guard(lock_);
    // Only the first matching watch is removed; an entry watched twice needs two unwatch calls.
    const auto at = std::find_if(watched_.begin(), watched_.end(), [&](const watched_t& w) { return w.entry == entry; });
    if (at == watched_.end())
        return false;
    const bool cleared = at->cleared;
    watched_.erase(at);
    return cleared;
}

bool packetQueue_t::isWatched(std::uint64_t entry)
{
    lockGuard_t guard(lock_);
    return std::any_of(watched_.begin(), watched_.end(), [&](const watched_t& w) { return w.entry == entry; });
}

bool packetQueue_t::waitUntilLeft(std::uint64_t entry, DWORD ms, const std::function<bool()>& done)
{
    // The waiter is counted before its first test, so a removal racing with it still sets
    // releasedWaiter_.
    waiting_.fetch_add(1);
    auto over = [&] { return hasLeft(entry) || done(); };
    // The reply usually comes within one round trip to the server: waited
    // for on the processor, it needs no wake-up of this thread.
    // A wait without time (ms 0) only looks.
    const bool finished = ms == 0 ? over() : spinUntil(over, exchangeSpinBudget);
    if (!finished) {
        // The sleep uses waitMutex_, never lock_, so a remover holding lock_ can still notify.
        std::unique_lock<std::mutex> guard(waitMutex_);
        if (ms == INFINITE)
            left_.wait(guard, over);
        else
            left_.wait_for(guard, std::chrono::milliseconds(ms), over);
    }
    waiting_.fetch_sub(1);
    // Tested again afterwards: a time-out, or done() giving true, yields false unless the entry
    // has actually left.
    return hasLeft(entry);
}

bool packetQueue_t::waitUntil(DWORD ms, const std::function<bool()>& done)
{
    std::unique_lock<std::mutex> guard(waitMutex_);
    if (ms == INFINITE)
        left_.wait(guard, done);
    else
        left_.wait_for(guard, std::chrono::milliseconds(ms), done);
    // After a time-out this is done()'s current answer, which may be false.
    return done();
}

void packetQueue_t::wakeWaiters()
{
    // Taken and released before the notification, so that a waiter between
    // its test and its sleep cannot miss it.
    { std::lock_guard<std::mutex> guard(waitMutex_); }
    left_.notify_all();
}

bool packetQueue_t::popFront(packetBuffer_t& out)
{
    lockGuard_t guard(lock_);
    if (packets_.empty())
        return false;
    out = packets_.front();
    // The front stays queued either way; only dropFront removes it.
    return !awaitingReply_;
}

bool packetQueue_t::peekFront(packetBuffer_t& out)
{
    lockGuard_t guard(lock_);
    if (packets_.empty())
        return false;
    out = packets_.front();
    return true;
}

void packetQueue_t::dropFront()
{
    lockGuard_t guard(lock_);
    if (packets_.empty())
        return;
    packets_.pop_front();
    // Cleared before the discarded fronts are dropped, otherwise dropDiscardedFrontLocked would
    // stop at once.
    awaitingReply_ = false;
    removedLocked(1);
    dropDiscardedFrontLocked();
}

void packetQueue_t::clear()
{
    lockGuard_t guard(lock_);
    awaitingReply_ = false;
    const std::size_t n = packets_.size();
    // The queued entries run from first to first + n - 1; with removed_ 10 and 3 packets, entries
    // 10 to 12 are marked and removed_ becomes 13.
    const std::uint64_t first = removed_.load();
    for (watched_t& w : watched_)
        if (w.entry >= first && w.entry < first + n)
            w.cleared = true;
    packets_.clear();
    // Every queued packet is gone, so no discarded entry remains to track.
    discarded_.clear();
    removedLocked(n);
}

bool packetQueue_t::hasSendable()
{
    lockGuard_t guard(lock_);
    return !awaitingReply_ && !packets_.empty();
}

bool packetQueue_t::isEmpty()
{
    lockGuard_t guard(lock_);
    return packets_.empty();
}

std::int32_t packetQueue_t::count()
{
    lockGuard_t guard(lock_);
    return static_cast<std::int32_t>(packets_.size());
}

bool packetQueue_t::isAwaitingReply()
{
    lockGuard_t guard(lock_);
    return awaitingReply_;
}

void packetQueue_t::setAwaitingReply()
{
    lockGuard_t guard(lock_);
    awaitingReply_ = true;
}

void packetQueue_t::resumeSending()
{
    lockGuard_t guard(lock_);
    awaitingReply_ = false;
}

packetBuffer_t packetQueue_t::getCurrent()
{
    lockGuard_t guard(lock_);
    return current_;
}

void packetQueue_t::setCurrent(const packetBuffer_t& packet)
{
    lockGuard_t guard(lock_);
    current_ = packet;
}

void packetQueue_t::newCurrent(std::int32_t capacity)
{
    lockGuard_t guard(lock_);
    current_ = packetBuffer_t(capacity);
}
