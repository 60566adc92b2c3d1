// Automatic error reports from the main dialog against the machines server
// stand-in, in process: the printer builds a model, "Automatically print
// errors" is ticked, errors come and go, the server's replies to
// "ERRORLOGINFO" are bent by its scripted faults, and the reports are read
// back from the printed PDF files. Every error the statuses show is printed
// once, with its own record.
#include "link/qvrClientDev.h"
#include "platform/process.h"
#include "platform/qt/dlgItem.h"
#include "platform/qt/processEventsUntil.h"
#include "standins/wendaro/wendaroMessage.h"
#include "standins/wendaro/wendaroServer.h"
#include "technician/mainDlg.h"
#include "technician/pages/logDlg.h"
#include "technician/printErrorsFlag.h"
#include "tests/support/printedPdf.h"
#include "tests/support/tempPrefix.h"
#include "tests/support/waitUntil.h"
#include "tests/technician/mainDlgOnPrinter.h"

#include <QCheckBox>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The number the simulated printer is configured with. printedErrors expects each report to open
// with "Error Report For Machine #4", and SetUp waits for the dialog's device to report this
// number.
constexpr std::uint32_t machineId = 4;
constexpr const char* xyHome = "XY HOME ERROR";  // error 21
constexpr const char* zHome = "Z HOME ERROR";    // error 22

using action = wendaroFaultRule_t::action_e;

// The fields of "ERRORLOGINFO" as the server writes them: the record, or a
// null object.
std::vector<std::uint8_t> recordBytes(const errorHistory_t* record)
{
    // The word is encoded alone only to learn how many leading bytes it takes. Cutting that many
    // bytes off the full message leaves just the record's fields, or the null object's, for a
    // fault rule to send after the word.
    wendaroMessage_t word;
    word.word(L"ERRORLOGINFO");
    const std::size_t wordSize = word.bytes().size();
    wendaroMessage_t message;
    message.word(L"ERRORLOGINFO") << record;
    std::vector<std::uint8_t> bytes = message.bytes();
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(wordSize));
    return bytes;
}

// Declared ahead because reportCase_t stores a function that takes the fixture, and the fixture is
// defined further down.
class ErrorReportServerWidget;

// One scenario: run drives the printer and the server through the fixture, and printed lists the
// second line of each report expected at the end. The test sorts both lists, so the order does not
// matter.
struct reportCase_t {
    const char* name;
    std::function<void(ErrorReportServerWidget&)> run;
    std::vector<std::string> printed;  // the reports' error texts
};

// Lets gtest show a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const reportCase_t& c, std::ostream* out)
{
    *out << c.name;
}

class ErrorReportServerWidget : public prefixTest, public ::testing::WithParamInterface<reportCase_t> {
public:
    void SetUp() override
    {
        simPrinterConfig_t config;
        config.machineID = machineId;
        config.actionMs = 0;
        // The build stays on its first layer: only the test's errors happen.
        config.layerMs = 600000;
        config.writeLogs = false;
        ASSERT_NO_FATAL_FAILURE(machine_.serve(config, L"Lab printer"));
        machine_.open();
        auto* box = qobject_cast<QCheckBox*>(dlgItem(machine_.dialog().logsPage(), logDlgId::printErrors));
        ASSERT_NE(box, nullptr);
        // The click goes through the box's own handler, so the assertion below checks that the
        // dialog, not the test, turned on the process-wide flag.
        box->click();
        ASSERT_TRUE(printErrorsAutomatically());

        // The model is queued only after the link shows machine 4, so the dialog sees the build
        // from its start.
        ASSERT_TRUE(processEventsUntil([this] { return machine_.device().getMachineID() == machineId; }));
        // Five layers with thickness 168000, named Cube. With layerMs at 600000 the build never
        // leaves its first layer during a case.
        std::string model = "$ 0 0 0 0 0 185 4000 168000 Cube\n";
        for (int i = 0; i < 5; ++i)
            model += "@ 4000\n#\n";
        ASSERT_TRUE(writeRawFile(L"C:/models/Cube.ZS", model + "\n$\n"));
        ASSERT_TRUE(printer().queueModelFile(L"C:/models/Cube.ZS").has_value());
        // A status without the building flag prints nothing, as ErrorReportWidget checks, so every
        // case starts from a build in progress.
        ASSERT_TRUE(processEventsUntil([this] { return status().hasFlag(machineStatus_t::flagBuilding); }));
    }

    void TearDown() override
    {
        machine_.stop();
        // The flag is process-wide, and leaving it on would make later tests print reports.
        setPrintErrorsAutomatically(false);
    }

    simPrinter_t& printer() { return machine_.printer(); }
    machineStatus_t status() { return machine_.device().getStatus(); }

    // The error texts of the reports printed so far, sorted.
    static std::vector<std::string> printedErrors()
    {
        // Each report's first line is its header and its second line is its error text. A PDF with
        // fewer than two lines fails the check and is skipped rather than indexed.
        std::vector<std::string> errors;
        for (const std::string& pdf : printedPdfs()) {
            const std::vector<std::string> lines = textLines(pdfText(pdf));
            EXPECT_GE(lines.size(), 2u) << pdf;
            if (lines.size() < 2)
                continue;
            EXPECT_EQ(lines[0], "Error Report For Machine #4");
            errors.push_back(lines[1]);
        }
        std::sort(errors.begin(), errors.end());
        return errors;
    }

    void waitForReports(std::size_t count)
    {
        // Waits for at least count files. Extra reports are not caught here but by the final
        // comparison of the two lists.
        ASSERT_TRUE(processEventsUntil([count] { return printedPdfs().size() >= count; }))
            << printedPdfs().size() << " of " << count << " reports printed";
    }

    // At least `count` more statuses have been handled by the dialog.
    void waitForStatuses(int count)
    {
        // A handled status is seen as a change of blinkIndex between two polls. flips counts those
        // changes, so count 3 needs three changes to be seen.
        int shown = machine_.dialog().blinkIndex();
        int flips = 0;
        ASSERT_TRUE(processEventsUntil([&] {
            if (machine_.dialog().blinkIndex() != shown) {
                shown = machine_.dialog().blinkIndex();
                ++flips;
            }
            return flips >= count;
        }));
    }

    void errorShown(int error)
    {
        // Waits on the dialog's device rather than on the printer, so the error has reached the
        // dialog when this returns.
        printer().setError(static_cast<std::uint8_t>(error));
        ASSERT_TRUE(processEventsUntil([&] { return status().errorNumber() == error; }));
    }

    void readyShown() { errorShown(0); }

    void nextRequestReplied(action what, const std::vector<std::uint8_t>& bytes = {}, int value = 0)
    {
        // The cases use three kinds of rule. replaceWord_e with text and bytes makes the reply the
        // word alone or the word with other fields. closeBefore_e loses the link instead of
        // replying. delay_e carries its value, 1000 below.
        wendaroFaultRule_t rule;
        rule.word = L"ERRORLOGINFO";
        rule.action = what;
        rule.text = L"ERRORLOGINFO";
        rule.bytes = bytes;
        rule.value = value;
        machine_.server().faults().add(rule);
    }

    mainDlgOnPrinter_t machine_;
};

TEST_P(ErrorReportServerWidget, EveryErrorIsPrintedOnceWithItsOwnRecord)
{
    const reportCase_t& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(c.run(*this));
    ASSERT_NO_FATAL_FAILURE(waitForReports(c.printed.size()));
    // Long enough for a report asked for again to come out.
    ASSERT_NO_FATAL_FAILURE(waitForStatuses(3));
    // Sorting both lists makes a missing report and a duplicated one each fail the comparison,
    // whatever order the PDFs were listed in.
    std::vector<std::string> expected = c.printed;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(printedErrors(), expected);
}

// The record of error 21 on machine 4, built by hand. Sent as the reply to the request for error
// 22, it must neither add a second XY HOME ERROR report nor take the place of Z HOME ERROR.
const errorHistory_t xyHomeRecord = [] {
    errorHistory_t record;
    record.value1 = 21;
    record.messageCode = 21;
    record.value3 = static_cast<std::int32_t>(machineId);
    record.layerNumber = 1;
    record.description = L"XY HOME ERROR";
    record.text2 = L"Cube";
    return record;
}();

INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorReportServerWidget,
    ::testing::Values(
        reportCase_t{"oneError", [](ErrorReportServerWidget& t) { t.errorShown(21); }, {xyHome}},
        reportCase_t{"sameErrorTwiceWithReadyBetween",
                     [](ErrorReportServerWidget& t) {
                         t.errorShown(21);
                         // Waiting for the first report before READY keeps the two periods of
                         // error 21 apart.
                         t.waitForReports(1);
                         t.readyShown();
                         t.errorShown(21);
                     },
                     {xyHome, xyHome}},
        reportCase_t{"anotherErrorWithoutReadyBetween",
                     [](ErrorReportServerWidget& t) {
                         t.errorShown(21);
                         t.waitForReports(1);
                         // No READY in between: 22 follows 21 directly in the status, and both
                         // must still be reported.
                         t.errorShown(22);
                     },
                     {xyHome, zHome}},
        reportCase_t{"firstReplyANullObject",
                     [](ErrorReportServerWidget& t) {
                         // The first reply carries a null object instead of 21's record. Exactly
                         // one XY HOME ERROR report is still expected, and nothing else.
                         t.nextRequestReplied(action::replaceWord_e, recordBytes(nullptr));
                         t.errorShown(21);
                     },
                     {xyHome}},
        reportCase_t{"replyTheWordAloneAfterAnotherError",
                     [](ErrorReportServerWidget& t) {
                         t.errorShown(21);
                         t.waitForReports(1);
                         t.readyShown();
                         // After a READY, the request for error 22 gets the word with no fields,
                         // yet Z HOME ERROR must still be printed.
                         t.nextRequestReplied(action::replaceWord_e);
                         t.errorShown(22);
                     },
                     {xyHome, zHome}},
        reportCase_t{"replyTheRecordOfAnotherError",
                     [](ErrorReportServerWidget& t) {
                         t.errorShown(21);
                         t.waitForReports(1);
                         t.readyShown();
                         t.nextRequestReplied(action::replaceWord_e, recordBytes(&xyHomeRecord));
                         t.errorShown(22);
                     },
                     {xyHome, zHome}},
        reportCase_t{"linkLostInsteadOfTheReply",
                     [](ErrorReportServerWidget& t) {
                         // The link closes before the reply is sent, and the report must still
                         // come out once.
                         t.nextRequestReplied(action::closeBefore_e);
                         t.errorShown(21);
                     },
                     {xyHome}},
        reportCase_t{"readyBeforeTheReplyArrives",
                     [](ErrorReportServerWidget& t) {
                         // The reply comes late, and the dialog handles
                         // nothing until a status of READY is in.
                         t.nextRequestReplied(action::delay_e, {}, 1000);
                         const std::uint64_t mark = t.machine_.server().trace().mark();
                         // The error is set without waiting on the dialog, which handles no status
                         // until READY is in. The wait is instead on the server's trace showing an
                         // incoming ERRORLOGINFO after mark.
                         t.printer().setError(21);
                         const auto asked = [](const wendaroTraceEntry_t& e) {
                             return e.kind == wendaroTraceEntry_t::kind_e::in_e && e.hasWord(L"ERRORLOGINFO");
                         };
                         ASSERT_TRUE(
                             processEventsUntil([&] { return t.machine_.server().trace().count(asked, mark) > 0; }));
                         // The error is cleared while the reply is still held back. The longer 30
                         // s wait lets the held reply and the READY status both arrive, and the
                         // report of 21 is still expected.
                         t.printer().clearError();
                         ASSERT_TRUE(waitUntil([&] { return t.status().errorNumber() == 0; }, 30s));
                     },
                     {xyHome}},
        reportCase_t{"machineRenamedWhileTheErrorStands",
                     [](ErrorReportServerWidget& t) {
                         t.errorShown(21);
                         t.waitForReports(1);
                         // The rename changes the dialog's title, which the wait below checks. The
                         // expected list keeps a single report, so a rename while error 21 stands
                         // must not print it again.
                         t.machine_.server().renameMachine(machineId, L"Renamed");
                         ASSERT_TRUE(processEventsUntil(
                             [&] { return t.machine_.dialog().windowTitle() == QStringLiteral("Renamed - Tovrik"); }));
                     },
                     {xyHome}}),
    [](const ::testing::TestParamInfo<reportCase_t>& info) { return std::string(info.param.name); });

}  // namespace
