// The Software & Parameters page inside the main dialog, against the
// machines server stand-in in process: a parameter change never shows as
// made when it did not reach the printer, whether the link was down when
// the change was answered or went while the change still waited to go out.
#include "link/qvrClientDev.h"
#include "machine/parameterChangeRefused.h"
#include "platform/fileFaultHook.h"
#include "platform/process.h"
#include "platform/qt/fileDialogHook.h"
#include "platform/qt/processEventsUntil.h"
#include "standins/wendaro/wendaroServer.h"
#include "technician/mainDlg.h"
#include "technician/pages/installationDlg.h"
#include "tests/support/droppedLink.h"
#include "tests/support/scriptedMessageBox.h"
#include "tests/support/tempPrefix.h"
#include "tests/support/waitUntil.h"
#include "tests/technician/mainDlgOnPrinter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

constexpr std::uint32_t machine = 3;
constexpr int zAbsZeroWord = 23;
constexpr std::int32_t machineZAbsZero = 145900000;
const std::wstring parametersFile = L"C:/QVR_Printers/3/Settings/MachineParameters.txt";
const std::string machineValueInFile =
    "Z Abs Zero;The height of the table when there is a magnet without model;nano,z\r\n145900000\r\n";

class InstallationServerWidget : public prefixTest {
protected:
    void SetUp() override
    {
        simPrinterConfig_t printer;
        printer.machineID = machine;
        printer.writeLogs = false;
        // Below 1120 the page lists its fixed rows, "Z Abs Zero" among them.
        printer.embeddedVersion = 1119;
        ASSERT_NO_FATAL_FAILURE(machine_.serve(printer, L"Printer 3"));
        machine_.open().show();
        page_ = machine_.dialog().installationPage();
        ASSERT_NE(page_, nullptr);
        // The parameters read from the printer are on the page and in the file.
        ASSERT_TRUE(processEventsUntil([this] { return shownZAbsZero() == L"145.9mm" && fileHoldsMachineValue(); }));
    }

    void TearDown() override { machine_.stop(); }

    qvrClientDev_t& device() { return machine_.device(); }

    int zAbsZeroRow() const
    {
        const auto rows = page_->parameterRows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].first == L"Z Abs Zero")
                return static_cast<int>(i);
        return -1;
    }
    std::wstring shownZAbsZero() const
    {
        const int row = zAbsZeroRow();
        return row < 0 ? std::wstring() : page_->parameterRows()[static_cast<std::size_t>(row)].second;
    }
    bool fileHoldsMachineValue() const
    {
        const std::optional<std::string> text = readRawFile(parametersFile);
        return text && text->find(machineValueInFile) != std::string::npos;
    }
    std::int32_t memoryZAbsZero()
    {
        std::vector<std::int32_t> memory(1024);
        device().getParameterMemory(memory.data());
        return memory[zAbsZeroWord];
    }

    // Types the value into the row's in-place editor and presses Enter.
    void editZAbsZero(const QString& text)
    {
        const int row = zAbsZeroRow();
        ASSERT_GE(row, 0);
        const QRect cell = page_->list()->visualRect(page_->list()->model()->index(row, 1));
        page_->onListClick(cell.center());
        ASSERT_EQ(page_->editedRow(), row);
        page_->editor()->setText(text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(page_->editor(), &press);
    }

    mainDlgOnPrinter_t machine_;
    installationDlg_t* page_ = nullptr;
};

// The server dies while the question is open; Yes is then refused with a
// box, and the memory, the page and the file keep the machine's value.
TEST_F(InstallationServerWidget, ChangeAnsweredAfterTheServerDiedIsRefused)
{
    const std::string fileBefore = readRawFile(parametersFile).value_or("");
    scriptedMessageBox_t boxes;
    expectedBox_t question;
    question.text = L"Change value of Z Abs Zero from 145.9mm to 1.5mm?";
    question.style = MB_YESNO | MB_ICONQUESTION;
    question.answer = IDYES;
    question.whileShown = [this] {
        machine_.server().stop();
        EXPECT_TRUE(waitUntil([this] { return !device().isConnected(); }));
    };
    boxes.expect(question);
    boxes.expect(parameterChangeRefusedText, MB_OK | MB_ICONERROR, IDOK);
    editZAbsZero(QStringLiteral("1.5"));

    EXPECT_EQ(boxes.remaining(), 0u);
    EXPECT_EQ(page_->editedRow(), -1);
    EXPECT_EQ(memoryZAbsZero(), machineZAbsZero);
    QCoreApplication::processEvents();
    EXPECT_EQ(shownZAbsZero(), L"145.9mm");
    // Compared whole (a dump of 17 KB would say nothing more on failure).
    EXPECT_TRUE(readRawFile(parametersFile).value_or("") == fileBefore);
    EXPECT_TRUE(fileHoldsMachineValue());
}

// The link drops while the question is open and comes back, and the
// parameters are read again into a refilled list. To the same machine, Yes
// sends the change as any Yes does, and the page and the printer show it;
// to another machine on the same server port, the box says the change was
// not sent, and that machine keeps its value.
TEST_F(InstallationServerWidget, ChangeAnsweredAfterTheLinkCameBackGoesToTheMachineAskedOnlySlow)
{
    constexpr std::uint32_t otherMachine = 4;
    struct case_t {
        const char* what;
        std::uint32_t machineAfter;
    };
    // The other machine last: the first printer is gone after it.
    for (const case_t& c : {case_t{"the same machine", machine}, case_t{"another machine", otherMachine}}) {
        SCOPED_TRACE(c.what);
        const bool same = c.machineAfter == machine;
        scriptedMessageBox_t boxes;
        expectedBox_t question;
        question.text = L"Change value of Z Abs Zero from 145.9mm to 1.5mm?";
        question.style = MB_YESNO | MB_ICONQUESTION;
        question.answer = IDYES;
        question.whileShown = [&] {
            // The printer's value changes meanwhile, so that the page shows
            // when the parameters were read on the new link; the other
            // machine's link comes a reconnection interval after its start.
            if (same) {
                machine_.printer().setMemoryWord(zAbsZeroWord, 146000000);
                const droppedLink_t drop(machine_.server());
                ASSERT_TRUE(drop.waitForNewLink(device(), machine));
            } else {
                simPrinterConfig_t printer;
                printer.machineID = otherMachine;
                printer.writeLogs = false;
                printer.embeddedVersion = 1119;
                ASSERT_NO_FATAL_FAILURE(machine_.serveInstead(printer, L"Printer 4"));
                machine_.printer().setMemoryWord(zAbsZeroWord, 146000000);
            }
            EXPECT_TRUE(processEventsUntil(
                [&] { return device().getMachineID() == c.machineAfter && shownZAbsZero() == L"146mm"; }, 30000));
        };
        boxes.expect(question);
        if (!same)
            boxes.expect(L"The link to the machine was lost. The change was not sent.", MB_OK | MB_ICONERROR, IDOK);
        editZAbsZero(QStringLiteral("1.5"));

        EXPECT_EQ(boxes.remaining(), 0u);
        const std::int32_t expected = same ? 1500000 : 146000000;
        EXPECT_EQ(memoryZAbsZero(), expected);
        EXPECT_TRUE(processEventsUntil([&] { return machine_.printer().memoryWord(zAbsZeroWord) == expected; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(shownZAbsZero(), same ? L"1.5mm" : L"146mm");
        // Back to the machine's value for the next row.
        if (same) {
            const machineParam_t* zAbsZero = findParameter(zAbsZeroWord, L"Z Abs Zero");
            ASSERT_NE(zAbsZero, nullptr);
            ASSERT_TRUE(device().setParameter(*zAbsZero, machineZAbsZero, false));
            ASSERT_TRUE(processEventsUntil([this] { return shownZAbsZero() == L"145.9mm"; }));
        }
    }
}

// The change was queued, but the link went before it reached the printer:
// on the new link the parameters are read again, and the page and the file
// show what the printer holds, not the change that was lost.
TEST_F(InstallationServerWidget, ChangeLostWithTheOldQueueIsReadBackFromThePrinter)
{
    // The printer stops answering: what is queued now waits.
    wendaroFaultRule_t silent;
    silent.word = L"CMND";
    silent.action = wendaroFaultRule_t::action_e::noReply_e;
    silent.times = -1;
    const int rule = machine_.server().faults().add(silent);
    ASSERT_TRUE(processEventsUntil([&] { return machine_.server().faults().actedCount(rule) >= 1; }));

    {
        scriptedMessageBox_t boxes;
        boxes.expect(L"Change value of Z Abs Zero from 145.9mm to 1.5mm?", MB_YESNO | MB_ICONQUESTION, IDYES);
        editZAbsZero(QStringLiteral("1.5"));
        EXPECT_EQ(boxes.remaining(), 0u);
    }
    // Taken as sent: it is in the queue.
    EXPECT_EQ(memoryZAbsZero(), 1500000);

    machine_.server().faults().clear();
    const droppedLink_t drop(machine_.server());
    ASSERT_TRUE(drop.waitForNewLink(device(), machine));
    EXPECT_TRUE(processEventsUntil([this] {
        return memoryZAbsZero() == machineZAbsZero && shownZAbsZero() == L"145.9mm" && fileHoldsMachineValue();
    }, 30000)) << memoryZAbsZero();
    EXPECT_EQ(machine_.printer().memoryWord(zAbsZeroWord), machineZAbsZero);
}

// With the link down, "Restore Factory Parameters..." and "Update Machine
// Parameters..." are refused before anything is stored: the memory, the
// page and the machine's file keep the machine's values.
TEST_F(InstallationServerWidget, RestoreAndUpdateWhileTheLinkIsDownChangeNothing)
{
    // A clean file that would change a parameter the page does not list.
    std::string update = readRawFile(parametersFile).value_or("");
    const std::string wait = "Miliseconds to wait before feeding media when media-lower sensor turns on;ms\r\n";
    const std::size_t at = update.find(wait + "600\r\n");
    ASSERT_NE(at, std::string::npos);
    update.replace(at + wait.size(), 3, "700");
    ASSERT_TRUE(writeRawFile(L"C:/update.TXT", update));
    const std::string fileBefore = readRawFile(parametersFile).value_or("");

    machine_.server().stop();
    ASSERT_TRUE(processEventsUntil([this] { return !device().isConnected(); }));
    struct action_t {
        const char* name;
        std::vector<expectedBox_t> boxes;
        void (installationDlg_t::*handler)();
    };
    const expectedBox_t refused{parameterChangeRefusedText, false, std::nullopt, MB_OK | MB_ICONERROR, IDOK};
    const action_t actions[] = {
        {"restore",
         {{L"This operation will restore the values of the listed parameters. ARE YOU SURE?", false, std::nullopt,
           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDYES},
          refused},
         &installationDlg_t::onRestoreFactory},
        {"update", {refused}, &installationDlg_t::onUpdateMachineParameters},
    };
    setFileDialogHook([](const fileDialogRequest_t&) -> std::optional<std::wstring> { return L"C:/update.TXT"; });
    for (const action_t& action : actions) {
        SCOPED_TRACE(action.name);
        scriptedMessageBox_t boxes;
        for (const expectedBox_t& box : action.boxes)
            boxes.expect(box);
        (page_->*action.handler)();
        EXPECT_EQ(boxes.remaining(), 0u);
        std::vector<std::int32_t> memory(1024);
        device().getParameterMemory(memory.data());
        EXPECT_EQ(memory[15], 600);
        EXPECT_EQ(memory[zAbsZeroWord], machineZAbsZero);
        QCoreApplication::processEvents();
        EXPECT_EQ(shownZAbsZero(), L"145.9mm");
        EXPECT_TRUE(readRawFile(parametersFile).value_or("") == fileBefore);
    }
    setFileDialogHook({});
}

// The link goes while "Restore Factory Parameters..." sends its rows: the
// rows after it are not sent, and the box says that the link was lost (not
// that nothing was changed: the rows before it went).
TEST_F(InstallationServerWidget, RestoreThatLosesTheLinkOnTheWaySaysSo)
{
    const machineParam_t* trimY = findParameter(51, L"Trim Y initial");
    const machineParam_t* zAbsZero = findParameter(zAbsZeroWord, L"Z Abs Zero");
    ASSERT_NE(trimY, nullptr);
    ASSERT_NE(zAbsZero, nullptr);
    ASSERT_TRUE(device().setParameter(*trimY, 2000000, false));
    ASSERT_TRUE(device().setParameter(*zAbsZero, 150000000, false));
    ASSERT_TRUE(processEventsUntil([this] { return machine_.printer().memoryWord(zAbsZeroWord) == 150000000; }));

    // The first row restored logs its change: there the link drops.
    const std::thread::id pageThread = std::this_thread::get_id();
    std::unique_ptr<droppedLink_t> drop;
    setFileFaultHook([&](fileAccess_e access, const std::string& path, std::uint64_t) {
        if (access == fileAccess_e::write_e && std::this_thread::get_id() == pageThread && drop == nullptr &&
            path.ends_with("MachineReport.log")) {
            drop = std::make_unique<droppedLink_t>(machine_.server());
            EXPECT_TRUE(waitUntil([this] { return !device().acceptsCommandsNow(); }));
        }
        return 0;
    });
    scriptedMessageBox_t boxes;
    boxes.expect(L"This operation will restore the values of the listed parameters. ARE YOU SURE?",
                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDYES);
    boxes.expect(L"The link to the machine was lost. The change was not sent.", MB_OK | MB_ICONERROR, IDOK);
    page_->onRestoreFactory();
    setFileFaultHook({});

    EXPECT_EQ(boxes.remaining(), 0u);
    EXPECT_NE(drop, nullptr);
    EXPECT_EQ(memoryZAbsZero(), 150000000);
    EXPECT_EQ(machine_.printer().memoryWord(zAbsZeroWord), 150000000);
}

}  // namespace
