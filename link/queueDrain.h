// The wait of a closing program for what it has queued for the machine (a
// procedure's clean-up, the 132 that takes the machine out of the procedure
// state): it lasts as long as the machine keeps answering. It ends when
// every machine command queued at its start (status requests aside) has
// left the queue (answered, or thrown away), when none of them
// can go out any more (the link is down), when the server has sent nothing
// for silenceMs (counted from the start at the earliest), or after limitMs
// in all, so that a close never hangs on a silent machine.
//
//   queueDrain_t drain(*device, silenceMs, limitMs);
//   ... while (drain.waiting()) serve events ...
//
// Any thread but the device thread; times come from tickCount.
#pragma once
#include <cstdint>
#include <optional>

class qvrClientDev_t;

class queueDrain_t {
public:
    queueDrain_t(qvrClientDev_t& device, std::uint32_t silenceMs, std::uint32_t limitMs);

    // True while the wait goes on.
    bool waiting();
    // Why it ended (only once waiting gave false).
    enum class end_e { drained_e, silent_e, overdue_e };
    end_e end() const { return end_; }

private:
    qvrClientDev_t& device_;
    std::uint32_t silenceMs_;
    std::uint32_t limitMs_;
    std::uint32_t start_;
    std::optional<std::uint64_t> last_;
    end_e end_ = end_e::drained_e;
};
