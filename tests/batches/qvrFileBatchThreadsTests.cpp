/*
 * Tests qvrFileBatch_t running a script file against the simulated printer. runScript writes the
 * script to scriptPath, points the batch at a queue window, runs execute() to its end and returns
 * the stage messages posted to that window, in order. Each test then checks those pairs, the
 * command codes the printer received since a trace mark, the message boxes shown, and the global
 * batchRunContext_t::current pointer. Cases share the one script file and that global pointer, so
 * each case rewrites the file and expects the pointer restored afterwards.
 */
#include "procedures/batches/qvrFileBatch.h"
#include "procedures/script/batchRunContext.h"
#include "tests/batches/batchMachineSupport.h"
#include "tests/support/queueWindow.h"
#include "tests/support/scriptedMessageBox.h"
#include "tests/support/waitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using stage_t = std::pair<int, int>;
constexpr const wchar_t* scriptPath = L"C:/scripts/procedure.txt";

// Keeps only stage messages and reduces each to its (wParam, lParam) pair, so tests compare raw
// pairs in posting order.
std::vector<stage_t> stageMessages(const std::vector<postedMessage_t>& messages)
{
    std::vector<stage_t> posted;
    for (const postedMessage_t& message : messages)
        if (message.message == baseStaticBatch_t::stageMessage)
            posted.emplace_back(static_cast<int>(message.wParam), static_cast<int>(message.lParam));
    return posted;
}

}  // namespace

class qvrFileBatchThreadsTest : public batchMachineThreadsTest {
protected:
    std::vector<stage_t> runScript(qvrFileBatch_t& batch, const std::string& source)
    {
        // EXPECT rather than ASSERT, so a failed write still runs the batch. Because execute()
        // returns only when the run ends, takeAll sees every message it posted.
        EXPECT_TRUE(writeRawFile(scriptPath, source));
        batch.setOwnerWindow(window_.handle());
        batch.execute();
        return stageMessages(window_.takeAll());
    }
    queueWindow_t window_;
};

TEST_F(qvrFileBatchThreadsTest, ScriptRunsAsOneStage)
{
    struct case_t {
        const char* script;
        int machineError;    // set as command 129 arrives; 0 none
        bool errorBox;       // "Error in batch!" expected
        std::vector<stage_t> posted;
        std::vector<int> commands;
    } cases[] = {
        {"{ homeZ() moveZto(100) }", 0, false, {{0, 3}, {0, 0}, {1, -1}}, {130, 129}},
        {"{ memory(0, }", 0, true, {{0, 3}, {0, 1}}, {}},
        {"{ homeZ() moveZto(100) homeZ() }", 9, false, {{0, 3}, {0, 1}}, {130, 129}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.script);
        // Each case re-enters technician mode and clears printer errors, waiting for error 0, so
        // the error 9 set by the third case cannot leak into the next one.
        ASSERT_TRUE(enterTechnicianMode());
        printer().clearError();
        ASSERT_TRUE(waitUntil([&] { return device().getStatus().errorNumber() == 0; }, 20s));
        if (c.machineError != 0) {
            // The fault fires when command 129 arrives, so the third script sends 130 and 129 and
            // never its second homeZ.
            simFaultRule_t rule;
            rule.code = 129;
            rule.action = simFaultRule_t::action_e::setError_e;
            rule.value = c.machineError;
            printer().addFault(rule);
        }
        scriptedMessageBox_t boxes;
        if (c.errorBox)
            boxes.expect(expectedBox_t{L"", true, std::wstring(L"Error in batch!"), MB_OK | MB_ICONWARNING, IDOK});
        qvrFileBatch_t batch(L"Target Test", scriptPath);
        // Marking the trace before the run limits codesSince to this run's commands.
        const std::uint64_t from = mark();
        EXPECT_EQ(runScript(batch, c.script), c.posted);
        // Faults are cleared before the checks so a failing expectation cannot leave the rule
        // active for the next case.
        printer().clearFaults();
        EXPECT_EQ(codesSince(from), c.commands);
        EXPECT_EQ(batch.stage(0).name, L"Target Test");
        EXPECT_EQ(batchRunContext_t::current(), nullptr);
        const std::vector<shownBox_t> shown = boxes.shown();
        ASSERT_EQ(shown.size(), c.errorBox ? 1u : 0u);
        if (c.errorBox) {
            EXPECT_EQ(shown[0].owner, 0u);
            EXPECT_FALSE(shown[0].text.empty());
        }
    }
}

TEST_F(qvrFileBatchThreadsTest, SecondScriptWhileOneRunsLeavesItsStageInProgress)
{
    // Installing another context as current makes the batch see a script already running; it posts
    // only {0, 3} and sends nothing.
    batchRunContext_t other(&device(), L"C:/scripts/other.txt");
    batchRunContext_t::setCurrent(&other);
    qvrFileBatch_t batch(L"Custom", scriptPath);
    const std::uint64_t from = mark();
    const std::vector<stage_t> posted = runScript(batch, "{ homeZ() }");
    // The refused run leaves the running script's context in place.
    EXPECT_EQ(batchRunContext_t::current(), &other);
    // Reset here so the global pointer does not outlive the test.
    batchRunContext_t::setCurrent(nullptr);
    EXPECT_EQ(posted, (std::vector<stage_t>{{0, 3}}));
    EXPECT_EQ(codesSince(from), std::vector<int>{});
}

// The window closing ends a script that never leaves a loop without calls,
// one that sleeps, and one whose command the machine does not answer (it
// stopped answering), at once and not when the machine leaves state 5 or
// the reply's time-out runs out; the stop is the technician's, so the stage
// is aborted without an error box.
TEST_F(qvrFileBatchThreadsTest, ClosingStopsAScriptThatWouldRunOn)
{
    struct row_t {
        const char* script;
        int unanswered;  // a command the printer never answers, or 0
    };
    const row_t rows[] = {{"{ while (1) { memory(1, 1) } }", 0}, {"{ sleepMsec(600000) }", 0}, {"{ homeX() }", 130}};
    for (const auto& [script, unanswered] : rows) {
        SCOPED_TRACE(script);
        // Stays -1 when no server fault is added; otherwise it holds the rule's index for
        // actedCount.
        int silent = -1;
        if (unanswered != 0) {
            wendaroFaultRule_t rule;
            rule.word = L"CMND";
            rule.command = unanswered;
            silent = server().faults().add(rule);
        }
        scriptedMessageBox_t boxes;  // no box expected
        qvrFileBatch_t batch(L"Endless", scriptPath);
        ASSERT_TRUE(writeRawFile(scriptPath, script));
        batch.setOwnerWindow(window_.handle());
        std::atomic<bool> done{false};
        std::thread worker([&] {
            batch.execute();
            done.store(true);
        });
        // A non-null context shows the script has begun before the stop is requested.
        const bool started = waitUntil([] { return batchRunContext_t::current() != nullptr; }, 20s);
        if (silent >= 0) {
            // For the unanswered row, the stop must come only after the server has swallowed the
            // command, so a reply is truly pending.
            EXPECT_TRUE(waitUntil([&] { return server().faults().actedCount(silent) >= 1; }, 20s));
        }
        batch.stopForClose();
        const bool ended = waitUntil([&] { return done.load(); }, 20s);
        if (!ended)
            device().sendCommand(132);  // so the join below cannot hang
        worker.join();
        EXPECT_TRUE(started);
        EXPECT_TRUE(ended);
        EXPECT_EQ(batch.stage(0).state, baseStaticBatch_t::aborted_e);
        EXPECT_EQ(device().getMachineState(), 5);
        EXPECT_TRUE(boxes.shown().empty());
        // Drains the window so this row's messages do not reach the next.
        window_.takeAll();
        if (!ended) {
            // Sending 132 took the machine out of technician mode, so it is entered again for the
            // next row.
            ASSERT_TRUE(enterTechnicianMode());
        }
    }
}
