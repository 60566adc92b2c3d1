#include "link/queueDrain.h"

#include "link/qvrClientDev.h"
#include "platform/ticks.h"

#include <algorithm>

queueDrain_t::queueDrain_t(qvrClientDev_t& device, std::uint32_t silenceMs, std::uint32_t limitMs)
    : device_(device), silenceMs_(silenceMs), limitMs_(limitMs), start_(tickCount()),
      last_(device.lastCommandToGo())
{
}

bool queueDrain_t::waiting()
{
    if (!last_ || device_.hasLeftQueue(*last_)) {
        end_ = end_e::drained_e;
        return false;
    }
    // A link that went down meanwhile cleared the queue (the entry has
    // left); one that is down without having cleared it yet carries nothing.
    if (!device_.lastCommandToGo()) {
        end_ = end_e::drained_e;
        return false;
    }
    // Unsigned differences: the tick count may wrap meanwhile.
    const std::uint32_t now = tickCount();
    const std::uint32_t waited = now - start_;
    const std::uint32_t silent = std::min(waited, now - device_.lastMessageTick());
    if (silent >= silenceMs_) {
        end_ = end_e::silent_e;
        return false;
    }
    if (waited >= limitMs_) {
        end_ = end_e::overdue_e;
        return false;
    }
    return true;
}
