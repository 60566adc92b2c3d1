// The machine a question on a page was asked about. A question runs its own
// event loop, in which the link may drop and come back, to the same machine
// or to another one answering on it now: an answer goes to the machine it
// was given for, or nowhere.
#pragma once
#include "machine/qvrCommDev.h"

#include <cstdint>

class askedMachine_t {
public:
    explicit askedMachine_t(qvrCommDev_t* device)
        : device_(device), machineID_(device != nullptr ? device->getMachineID() : 0)
    {
    }

    // The device now is the one asked about, on the same machine number.
    bool isStill(qvrCommDev_t* device) const
    {
        return device != nullptr && device == device_ && device->getMachineID() == machineID_;
    }

private:
    qvrCommDev_t* device_;
    std::uint32_t machineID_;
};
