#include "procedures/batches/qvrFileBatch.h"

#include "link/qvrClientDev.h"
#include "machine/wstr.h"
#include "platform/messageBoxHook.h"
#include "procedures/script/batchRunContext.h"
#include "procedures/script/machineStopTest.h"

#include <exception>
#include <memory>
#include <utility>

qvrFileBatch_t::qvrFileBatch_t(std::wstring name, std::wstring scriptPath)
    : name_(std::move(name)), scriptPath_(std::move(scriptPath))
{
    addStage(name_);
}

void qvrFileBatch_t::requestAbort()
{
    // Only this procedure's own script is stopped. A run that is only about
    // to start clears the flag; its stop test then sees the abort event.
    // The flag is set before the base wakes the device's waiters: a wait
    // for a reply ends on it.
    if (running_.load())
        batchRunState_t::requestStop();
    baseStaticBatch_t::requestAbort();
}

void qvrFileBatch_t::run()
{
    // One script at a time: the test and the claim are one step, or two
    // procedures starting together could both run.
    auto context = std::make_unique<batchRunContext_t>(device(), scriptPath_);
    if (!batchRunContext_t::claimCurrent(context.get()))
        return;
    running_.store(true);
    const batchStopTest_t machineTest = machineStopTest(device());
    const batchStopTest_t stopTest = [this, machineTest](int line, const char* text) {
        // A Cancel ends the run here, before the call about to run sends
        // anything more to the machine (the machine test instead lets that
        // call run).
        if (abortEvent().isSet()) {
            batchRunState_t::requestStop();
            batchRunState_t::checkStopFlag();
        }
        return machineTest(line, text);
    };
    std::wstring errorText;
    bool failed = false;
    try {
        context->run(stopTest);
    } catch (const std::exception& error) {
        failed = true;
        errorText = toStr(error.what());
    }
    running_.store(false);
    // Leaves current only itself, never a context another run installed.
    context.reset();
    if (failed) {
        const bool machineError = device() != nullptr && device()->getStatus().errorNumber() != 0;
        // The technician asked for the stop: no error of the script's.
        if (!machineError && abortEvent().isSet())
            throw aborted_e;
        if (!machineError)
            showMessageBox(0, errorText, errorCaption, MB_OK | MB_ICONWARNING);
        throw failed_e;
    }
    finishStage();
}
