/*
 * Connects a script's machine calls to the device of the run context that is current, so a script
 * with no current run, or a run without a device, sends nothing and reads default values. The
 * waiting calls send a command and wait for its reply; off the run's link, or when the reply fails
 * or the wait is cancelled, they set the run's stop flag, and the run ends at its next check.
 * Queued calls send without waiting and never stop the run.
 */
#include "procedures/script/scriptMachine.h"

#include "link/qvrClientDev.h"
#include "procedures/script/batchRunContext.h"
#include "procedures/script/batchRunState.h"

qvrClientDev_t* scriptMachine_t::device()
{
    // With no current context there is no device, and every call below returns its default.
    auto* context = batchRunContext_t::current();
    return context == nullptr ? nullptr : context->device();
}

bool scriptMachine_t::onRunLink()
{
    auto* context = batchRunContext_t::current();
    // Without a context there is no run link that could be lost, so the link counts as held.
    return context == nullptr || context->onRunLink();
}

namespace {
// A stop asked for while the script waits for a reply ends the wait (the
// one who asks wakes the device's waiters). One asked before the call, by
// the machine test, lets the call run: the run ends after it.
qvrClientDev_t::waitCancel_t stopAskedFromNow()
{
    if (batchRunState_t::stopRequested.load())
        return nullptr;
    return [] { return batchRunState_t::stopRequested.load(); };
}
}  // namespace

void scriptMachine_t::wait(std::uint8_t code, std::int32_t type1, std::int32_t value1, std::int32_t type2,
                           std::int32_t value2)
{
    auto* d = device();
    // The link is tested first: off the run's link nothing is sent, and the run stops just as it
    // does when a reply fails.
    if (d != nullptr && !(onRunLink() && d->sendCommandWait(code, type1, value1, type2, value2, stopAskedFromNow())))
        batchRunState_t::requestStop();
}

void scriptMachine_t::waitData(std::uint8_t code, const std::uint8_t* bytes, std::int32_t count)
{
    auto* d = device();
    if (d != nullptr && !(onRunLink() && d->sendCommandDataWait(code, bytes, count, stopAskedFromNow())))
        batchRunState_t::requestStop();
}

void scriptMachine_t::queue(std::uint8_t code, std::int32_t type1, std::int32_t value1, std::int32_t type2,
                            std::int32_t value2)
{
    // A queued command is sent without a wait, so its outcome never sets the stop flag.
    if (auto* d = device())
        d->sendCommandArgs(code, type1, value1, type2, value2);
}

machineStatus_t scriptMachine_t::status()
{
    auto* d = device();
    return d == nullptr ? machineStatus_t{} : d->getStatus();
}

machineInfo_t scriptMachine_t::info()
{
    auto* d = device();
    return d == nullptr ? machineInfo_t{} : d->getMachineInfo();
}

std::int32_t scriptMachine_t::currentTool()
{
    auto* d = device();
    return d == nullptr ? 0 : d->getCurrentTool();
}

bool scriptMachine_t::isDoorOpen()
{
    auto* d = device();
    return d != nullptr && d->isDOORopen();
}

machineStatus_t scriptMachine_t::freshStatus()
{
    // If this wait fails, it only requests a stop, and the status read after it is the device's
    // last known one.
    wait(statusRequestCode);
    return status();
}
