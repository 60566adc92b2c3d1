/*
 * Runs a three-stage glue pump procedure. It raises Z to 0, homes XY only when its axis flag is
 * clear, and sends 151 with 1. It then moves the Y bridge to containerY and drives the pump
 * through strokeCount full strokes. longForm_ decides how each pump return is sent, both in run
 * and in onStopped, which cleans up only a Purge System stage.
 */
#include "procedures/batches/fillEmptyGlueSystemBatch.h"

#include "link/qvrClientDev.h"
#include "machine/packetBuffer.h"
#include "machine/wstr.h"
#include "platform/winConstants.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr std::int32_t byteArg = 1;
constexpr std::int32_t intArg = 4;
constexpr std::uint8_t xyAxis = 0;
constexpr std::uint8_t yAxis = 1;
constexpr std::uint8_t zAxis = 2;
constexpr std::uint8_t pumpAxis = 3;
constexpr std::int32_t containerY = 140000000;  // nm
constexpr std::int32_t endClearanceY = 30000000;  // nm before the first tool

}  // namespace

// A nonzero longForm_ makes each pump return a checked move to 0; zero queues a return at the Pump
// Forward Speed.
fillEmptyGlueSystemBatch_t::fillEmptyGlueSystemBatch_t(bool longForm) : longForm_(longForm ? 1 : 0)
{
    addStage(L"Preparations");
    addStage(L"Moving Iron Bridge");
    addStage(L"Purge System");
}

void fillEmptyGlueSystemBatch_t::queueFastPumpReturn()
{
    qvrClientDev_t* dev = device();
    if (dev == nullptr)
        return;
    packetBuffer_t payload;
    payload.pushByte(0x80u | pumpAxis);
    payload.appendInt(0);
    payload.appendShort(static_cast<std::uint32_t>(paramValue(L"Pump Forward Speed")));
    // Sent with sendCommand instead of sendAndCheck, so no reply is checked for this return before
    // the loop goes on.
    dev->sendCommand(129, &payload);
}

void fillEmptyGlueSystemBatch_t::run()
{
    qvrClientDev_t* dev = device();
    if (dev == nullptr)
        throw aborted_e;

    // Preparations
    sendAndCheck(129, byteArg, zAxis, intArg, 0);
    if (!dev->isAxisFlagSet(xyAxis))
        sendAndCheck(130, byteArg, xyAxis);
    sendAndCheck(151, byteArg, 1);
    finishStage();

    // Moving Iron Bridge
    ask(containerQuestion, MB_OKCANCEL | MB_ICONINFORMATION);
    sendAndCheck(129, byteArg, yAxis, intArg, containerY);
    finishStage();

    // Purge System
    ask(purgeQuestion, MB_OKCANCEL);
    // Each pass drives the pump to Max pump position and back, then reports the count: after the
    // third pass the status reads "3 Full-Strokes Done".
    for (int n = 1; n <= strokeCount; ++n) {
        sendAndCheck(129, byteArg, pumpAxis, intArg, paramValue(L"Max pump position"));
        if (longForm_ != 0)
            sendAndCheck(129, byteArg, pumpAxis, intArg, 0);
        else
            queueFastPumpReturn();
        setStageStatus(inProgress_e, toStr(n) + L" Full-Strokes Done");
    }
    cleanUp(aborted_e);
    finishStage();
}

void fillEmptyGlueSystemBatch_t::onStopped(stageStatus_t)
{
    qvrClientDev_t* dev = device();
    // Stops during Preparations or Moving Iron Bridge skip this whole clean-up.
    if (dev == nullptr || currentStage() != purgeStage)
        return;
    if (longForm_ == 0)
        queueFastPumpReturn();
    dev->sendCommandArgs(130, byteArg, pumpAxis);
    dev->sendCommandArgs(151, byteArg, 0);
    // A First Tool Y near the bottom of the range must not wrap to the far end.
    const std::int64_t y = std::max<std::int64_t>(
        static_cast<std::int64_t>(paramValue(L"First Tool Y")) - endClearanceY,
        std::numeric_limits<std::int32_t>::min());
    // With First Tool Y at 50000000 nm the bridge ends at Y 20000000 nm, End Model Pos X.
    dev->sendCommandArgs(135, intArg, paramValue(L"End Model Pos X"), intArg, static_cast<std::int32_t>(y));
    dev->moveZtoSafePos();
}
