// The main dialog driven by notifications posted as its device posts them,
// over a device that records what the dialog sends. The device thread runs
// but finds no server (its port is closed), so nothing answers.
#include "link/currentClientDevice.h"
#include "machine/globalNames.h"
#include "machine/parameterChangeRefused.h"
#include "machine/machineHostIDname.h"
#include "machine/programUtils.h"
#include "machine/qt/dialogFunctions.h"
#include "platform/process.h"
#include "platform/qt/colorref.h"
#include "platform/qt/dlgItem.h"
#include "platform/qt/processEventsUntil.h"
#include "platform/ticks.h"
#include "platform/windowTable.h"
#include "procedures/batches/calibrateZabsZero.h"
#include "technician/controls/heldCheckBox.h"
#include "technician/controls/sensorCtrl.h"
#include "technician/controls/tabCtrl.h"
#include "technician/controls/transparentBitmap.h"
#include "technician/mainDlg.h"
#include "technician/pageIds.h"
#include "technician/pages/installationDlg.h"
#include "technician/pages/operationsDlg.h"
#include "technician/resourceImages.h"
#include "technician/tovrikApp.h"
#include "tests/support/closedPort.h"
#include "tests/support/scriptedMessageBox.h"
#include "tests/support/tempPrefix.h"
#include "tests/support/waitUntil.h"
#include "tests/technician/technicianTestDevices.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTreeWidget>
#include <algorithm>
#include <cwchar>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Index of the parameter word that holds the machine flags the open-door-mode box and the closing
// tests read and write; it must stay below 1024, the size of every buffer that getParameterMemory
// fills in this file.
constexpr int machineFlagsWord = 120;

// Returns only the program part of this process's command line, without its arguments. The
// instances test uses it to build the command line it expects each started instance to have; the
// return value of splitCommandLine is not checked.
std::wstring ownProgram()
{
    std::wstring program;
    splitCommandLine(processCommandLine(), &program);
    return program;
}

// Keeps the codes found in wanted, in their sent order and with repeats, so a test can ignore
// traffic it does not care about. For example, codes {1, 4, 12, 4, 132} with wanted {4, 132} give
// {4, 4, 132}; if nothing matches, the result is empty.
std::vector<int> only(const std::vector<int>& codes, std::initializer_list<int> wanted)
{
    std::vector<int> kept;
    for (const int code : codes)
        if (std::find(wanted.begin(), wanted.end(), code) != wanted.end())
            kept.push_back(code);
    return kept;
}

class MainDlgWidget : public prefixTest {
protected:
    void SetUp() override
    {
        // Records each command line instead of starting a process and reports success. The mutex
        // is needed because starts() copies the list under the same lock.
        setLauncherHook([this](const std::wstring& commandLine) {
            std::lock_guard<std::mutex> guard(startsLock_);
            starts_.push_back(commandLine);
            return true;
        });
        // Every dialog built from now on gets a testClientDev_t, which records the codes it sends
        // so tests can read them back through device().codes().
        mainDlg_t::setDeviceFactory(
            [](sharedLock_t& lock) -> qvrClientDev_t* { return new testClientDev_t(HWND(0), lock); });
        // Resets the command line so the edition and the requested machine do not carry over from
        // an earlier test.
        tovrikApp().readCommandLine(L"\"C:\\Tovrik.exe\"");
    }

    // Restores automatic ticks because the wrap-around closing test switches to manual ones. It
    // also restores the default command line, which the title and instances tests change.
    void TearDown() override
    {
        dialog_.reset();
        mainDlg_t::setDeviceFactory({});
        setLauncherHook({});
        ticksForTests::setAutomatic();
        tovrikApp().readCommandLine(L"\"C:\\Tovrik.exe\"");
    }

    // The order matters. The server is set before onInitDialog builds the connection, and the app
    // learns its main dialog before init runs, so refreshMainWindow reaches this dialog.
    mainDlg_t& open(bool iFlag = false)
    {
        dialog_ = std::make_unique<mainDlg_t>(iFlag);
        // An empty host is the local computer.
        dialog_->setServer(L"", port_);
        tovrikApp().setMainDialog(dialog_.get());
        dialog_->onInitDialog();
        return *dialog_;
    }

    // This cast holds only while the installed factory makes a testClientDev_t or a class derived
    // from it, such as savingOnItsThreadDev_t.
    testClientDev_t& device() { return *static_cast<testClientDev_t*>(dialog_->device()); }

    // Posts as the device posts, then lets the dialog handle it.
    void notify(int code)
    {
        // WPARAM carries the code and LPARAM the posting device as a basicComm_t pointer. The
        // dialog checks that pointer against its own device, so a different pointer is ignored, as
        // NotificationOfAnotherDeviceIsIgnored shows. A single processEvents runs the handler
        // before notify returns.
        ASSERT_TRUE(postMessage(dialog_->hwnd(), basicComm_t::notifyMessageNumber, static_cast<WPARAM>(code),
                                reinterpret_cast<LPARAM>(static_cast<basicComm_t*>(dialog_->device()))));
        QCoreApplication::processEvents();
    }

    std::wstring title() const { return dialog_->windowTitle().toStdWString(); }
    QImage indicatorImage() const { return dialog_->controls().indicator->bitmap().toImage(); }

    // Returns a copy taken under the lock, so callers may index it after the hook has run again.
    std::vector<std::wstring> starts()
    {
        std::lock_guard<std::mutex> guard(startsLock_);
        return starts_;
    }

    std::unique_ptr<mainDlg_t> dialog_;
    // A port with no listener, so the device thread's connections fail and no server answers
    // anything the dialog sends.
    const int port_ = closedPort();
    std::mutex startsLock_;
    std::vector<std::wstring> starts_;
};

TEST_F(MainDlgWidget, StartsConnectedToTheServerAndTheDriver)
{
    mainDlg_t& dialog = open();
    EXPECT_EQ(getCurrentClientDevice(), dialog.device());
    EXPECT_EQ(device().getPort(), port_);
    EXPECT_EQ(mainDlg_t::serverPort, 8722);
    // The empty host given in open() reaches the device as localhost.
    EXPECT_EQ(device().getHost(), L"localhost");
    EXPECT_EQ(device().getRequestedMachineID(), 0);
    // The device thread makes the socket, with control access.
    EXPECT_TRUE(waitUntil([this] { return device().hasControlAccess(); }));
    EXPECT_TRUE(dialog.isTimerRunning());
    EXPECT_EQ(title(), L"Tovrik");
    // Opening starts exactly one program through the launcher hook: the one in the slicer folder,
    // with no arguments.
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_EQ(starts()[0], buildCommandLine(getSlicerFolder() + L"/Wendaro.EXE", L""));
    // Before any notification, the indicator shows bitmap 134, the dark frame of the blink.
    EXPECT_EQ(indicatorImage(), loadBitmapResource(134).toImage());
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_EQ(dialog.controls().temperature->palette().color(QPalette::Base), colorrefToColor(0xe0ffff));
    // The application's bold font is the label's font, bold.
    EXPECT_TRUE(tovrikApp().boldFont().bold());
    EXPECT_EQ(tovrikApp().boldFont().family(), dialog.controls().communicationLabel->font().family());
}

// Each code 111 swaps the indicator between the two bitmaps. Opening leaves it on 134, so the
// first notification lights it, the second darkens it and the third lights it again.
TEST_F(MainDlgWidget, IndicatorBlinksFrom133To134)
{
    open();
    const QImage lit = loadBitmapResource(133).toImage();
    const QImage dark = loadBitmapResource(134).toImage();
    ASSERT_NE(lit, dark);
    notify(111);
    EXPECT_EQ(indicatorImage(), lit);
    notify(111);
    EXPECT_EQ(indicatorImage(), dark);
    notify(111);
    EXPECT_EQ(indicatorImage(), lit);
}

TEST_F(MainDlgWidget, TitleIsSetOnceUntilTheMachineChanges)
{
    // Runs once with the default program and once with another program name, so the edition part
    // of the title comes from the command line. The second open() replaces the first dialog.
    for (const wchar_t* program : {L"\"C:\\Tovrik.exe\"", L"\"C:\\bin\\MeRoLt-2.exe\""}) {
        tovrikApp().readCommandLine(program);
        const std::wstring edition = tovrikApp().edition();
        open();
        EXPECT_EQ(title(), edition);
        // After a code 111, the title becomes the machine name joined to the edition. A rename
        // after that is not shown until a code 151 arrives and a further 111 follows it; code 151
        // alone leaves the title as it is.
        device().setMachineName(L"Printer 7");
        notify(111);
        EXPECT_EQ(title(), L"Printer 7 - " + edition);
        device().setMachineName(L"Renamed");
        notify(111);
        EXPECT_EQ(title(), L"Printer 7 - " + edition);
        notify(151);
        EXPECT_EQ(title(), L"Printer 7 - " + edition);
        notify(111);
        EXPECT_EQ(title(), L"Renamed - " + edition);
    }
}

// One run of machine states. Each state is followed by a code 111, and the case lists the commands
// 4 and 132 the dialog is expected to send in response.
struct heldStateCase_t {
    std::vector<int> states;  // one status each
    std::vector<int> sent;    // commands 4 and 132 that follow
};

class MainDlgHeldStatesWidget : public MainDlgWidget, public ::testing::WithParamInterface<heldStateCase_t> {};

// Each state is posted as its own status. Only commands 4 and 132 are compared, so other traffic
// the dialog sends cannot break the case.
TEST_P(MainDlgHeldStatesWidget, ReleasesTheMachineAtConnection)
{
    open();
    for (const int state : GetParam().states) {
        device().setMachineState(state);
        notify(111);
    }
    EXPECT_EQ(only(device().codes(), {4, 132}), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, MainDlgHeldStatesWidget,
    ::testing::Values(heldStateCase_t{{5, 5}, {4}}, heldStateCase_t{{7, 7}, {4}}, heldStateCase_t{{2, 7}, {}},
                      heldStateCase_t{{6, 6, 6, 7, 7}, {132, 4}}, heldStateCase_t{{6, 3, 7}, {132}},
                      heldStateCase_t{{0, 6, 7}, {}}, heldStateCase_t{{1}, {}}));

TEST_F(MainDlgWidget, TemperatureShowsNAOrDegrees)
{
    open();
    // 255 is the only value shown as N/A; the edges 0 and 254 still show as degrees. Each case is
    // checked both in the dialog's stored text and in the label, after a code 143.
    const std::vector<std::pair<int, std::wstring>> cases = {
        {255, L"N/A"}, {37, L"37\u00b0"}, {0, L"0\u00b0"}, {254, L"254\u00b0"}};
    for (const auto& [value, text] : cases) {
        device().setTemperature(value);
        notify(143);
        EXPECT_EQ(dialog_->temperatureText(), text);
        EXPECT_EQ(dialog_->controls().temperature->text().toStdWString(), text);
    }
}

TEST_F(MainDlgWidget, OpenDoorModeBoxFollowsMachineFlags)
{
    open();
    heldCheckBox_t* box = dialog_->controls().openDoorMode;
    std::int32_t memory[1024];
    {
        // No link (the port is closed): the click changes nothing and says so.
        scriptedMessageBox_t boxes;
        boxes.expect(parameterChangeRefusedText, MB_OK | MB_ICONERROR, IDOK);
        device().setParameterWord(machineFlagsWord, 0xA0A0);
        tovrikApp().refreshMainWindow();
        box->click();
        device().getParameterMemory(memory);
        EXPECT_EQ(memory[machineFlagsWord], 0xA0A0);
        EXPECT_EQ(box->checkState(), Qt::Unchecked);
        device().clearSent();
    }
    device().assumeLinkUp();
    // Only bits 0x1 and 0x4 count. Both set gives Checked, either one alone gives
    // PartiallyChecked, and neither gives Unchecked, so the other bits in 0xA0A0 have no effect.
    const std::vector<std::pair<std::int32_t, Qt::CheckState>> cases = {
        {0x5, Qt::Checked}, {0x1, Qt::PartiallyChecked}, {0x4, Qt::PartiallyChecked}, {0xA0A0, Qt::Unchecked}};
    for (const auto& [flags, state] : cases) {
        device().setParameterWord(machineFlagsWord, flags);
        tovrikApp().refreshMainWindow();
        EXPECT_EQ(box->checkState(), state) << flags;
    }
    // A click sets or clears both bits and sends the parameter; the box
    // shows what the parameter says, not what Qt's click would make.
    device().setParameterWord(machineFlagsWord, 0xA0A0);
    tovrikApp().refreshMainWindow();
    // From neither bit (0xA0A0), the click sets both and gives 0xA0A5. From one bit (0xA0A1), the
    // click clears both and gives 0xA0A0. The other bits are kept each time, and each click sends
    // command 3 once.
    box->click();
    device().getParameterMemory(memory);
    EXPECT_EQ(memory[machineFlagsWord], 0xA0A5);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    device().setParameterWord(machineFlagsWord, 0xA0A1);
    tovrikApp().refreshMainWindow();
    box->click();
    device().getParameterMemory(memory);
    EXPECT_EQ(memory[machineFlagsWord], 0xA0A0);
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_EQ(only(device().codes(), {3}), (std::vector<int>{3, 3}));
}

TEST_F(MainDlgWidget, ClosingInOpenDoorModeSends19OnceAndEndsOnTheReply)
{
    open();
    device().assumeLinkUp();
    // 0x85 has both open-door bits. Closing first clears them with command 3, which leaves 0x80,
    // then sends 19 and waits for the reply.
    device().setParameterWord(machineFlagsWord, 0x85);
    dialog_->onCancel();
    EXPECT_TRUE(dialog_->isClosing());
    EXPECT_FALSE(dialog_->hasEnded());
    EXPECT_EQ(title(), L"Closing, Please Wait...");
    // Esc and the close box while closing change nothing.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog_.get(), &escape);
    dialog_->close();
    dialog_->onCancel();
    EXPECT_EQ(only(device().codes(), {3, 19}), (std::vector<int>{3, 19}));
    std::int32_t memory[1024];
    device().getParameterMemory(memory);
    EXPECT_EQ(memory[machineFlagsWord], 0x80);
    EXPECT_FALSE(dialog_->hasEnded());

    // Code 141 is the reply that ends the pending close, and the dialog's result is IDCANCEL.
    notify(141);
    EXPECT_TRUE(dialog_->hasEnded());
    EXPECT_EQ(dialog_->result(), IDCANCEL);
}

TEST_F(MainDlgWidget, ClosingWithoutReplyEndsAtTheFirstTickAfter20Seconds)
{
    // Just before the tick count wraps: the difference stays right.
    ticksForTests::setManual(0xFFFFF000u);
    open();
    // One open-door bit (0x4) is enough to make closing wait. No link is assumed here, yet 19 is
    // still sent once.
    device().setParameterWord(machineFlagsWord, 0x4);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog_.get(), &escape);
    ASSERT_TRUE(dialog_->isClosing());
    // At 10 s and at 20 s the dialog is still closing. The timer ends the close at the first tick
    // after 20 s have passed, here at 30 s.
    for (int tick = 1; tick <= 2; ++tick) {
        ticksForTests::advance(10000);
        dialog_->onTimer(mainDlg_t::refreshTimerId);
        EXPECT_FALSE(dialog_->hasEnded()) << tick * 10 << " s";
    }
    ticksForTests::advance(10000);
    dialog_->onTimer(mainDlg_t::refreshTimerId);
    EXPECT_TRUE(dialog_->hasEnded());
    EXPECT_EQ(only(device().codes(), {19}), (std::vector<int>{19}));
}

TEST_F(MainDlgWidget, ClosingEndsAtOnceWithIFlagOrWithoutOpenDoorMode)
{
    struct closeCase_t {
        bool iFlag;
        std::int32_t flags;
    };
    // With the iFlag set, closing ends at once even with both bits set (0x5). Without it, closing
    // ends at once only when neither bit is set. In these cases neither 3 nor 19 is sent, and the
    // flags word stays unchanged.
    for (const closeCase_t c : {closeCase_t{true, 0x5}, closeCase_t{true, 0x1}, closeCase_t{false, 0x0},
                                closeCase_t{false, 0xA0A0}}) {
        open(c.iFlag);
        device().setParameterWord(machineFlagsWord, c.flags);
        dialog_->close();
        EXPECT_TRUE(dialog_->hasEnded()) << c.iFlag << " " << c.flags;
        EXPECT_FALSE(dialog_->isClosing());
        EXPECT_TRUE(only(device().codes(), {3, 19}).empty());
        std::int32_t memory[1024];
        device().getParameterMemory(memory);
        EXPECT_EQ(memory[machineFlagsWord], c.flags);
    }
}

TEST_F(MainDlgWidget, EnterAndAStatusReplyDoNotClose)
{
    open();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog_.get(), &enter);
    // Neither the Return key nor accept() ends the dialog.
    dialog_->accept();
    // It is the running procedure's signal that its command 19 was answered.
    calibrateZabsZero_t procedure;
    // The procedure is registered as the current batch so that code 141 is delivered to it.
    // Because the dialog is not closing, the later timer tick does not end it either.
    baseStaticBatch_t::setCurrent(&procedure);
    notify(141);
    EXPECT_TRUE(procedure.secondEvent().isSet());
    dialog_->onTimer(mainDlg_t::refreshTimerId);
    EXPECT_FALSE(dialog_->hasEnded());
}

// A lost link (119) and the 10-second timer recolour the lamps at once: no
// status comes after the link is lost. The lamp is hidden, so nothing but
// the dialog repaints it.
TEST_F(MainDlgWidget, LostLinkAndTheTimerRecolourTheLamps)
{
    open();
    sensorCtrl_t lamp;
    // A stand-alone lamp bound to sensor bit 0x80. It is not part of the dialog, so only the
    // dialog's own invalidation can change what it shows.
    lamp.attach(0x80, L"J30");
    // Both routes are run from the same lit start: the lost-link code 119 and a refresh timer
    // tick.
    const std::function<void()> routes[] = {[this] { notify(119); },
                                            [this] { dialog_->onTimer(mainDlg_t::refreshTimerId); }};
    for (const auto& route : routes) {
        device().setSensorWord(0x80);
        // Polls until the lamp shows lit with the link up, which sets a known starting state
        // before each route.
        ASSERT_TRUE(waitUntil([&] {
            device().setLinkUp(true);
            sensorCtrl_t::invalidateAll();
            return lamp.shownState() == sensorCtrl_t::lit_e;
        }));
        // With the link down, a single route must turn the lamp to unknown_e, with no status
        // arriving after it.
        device().setLinkUp(false);
        route();
        EXPECT_EQ(lamp.shownState(), sensorCtrl_t::unknown_e);
    }
}

namespace {

// One command line and server list, with the instance arguments expected to be started and the
// text of any limit box. An empty box means no box is expected.
struct instancesCase_t {
    const wchar_t* commandLine;
    bool iFlag;
    std::vector<std::int32_t> ids;        // the server's machine list
    std::vector<std::wstring> arguments;  // of the instances started
    std::wstring box = L"";               // shown once the instances started
};

// Lets gtest name a case by its command line and list size instead of dumping the struct. Each
// wide character is narrowed by a plain copy, which is enough for the ASCII command lines used
// here.
void PrintTo(const instancesCase_t& c, std::ostream* out)
{
    *out << std::string(c.commandLine, c.commandLine + std::wcslen(c.commandLine)) << ", " << c.ids.size()
         << " machines listed";
}

// Both ends are included, so machineNumbers(1, 16) has 16 entries; if first is greater than last,
// the list is empty.
std::vector<std::int32_t> machineNumbers(std::int32_t first, std::int32_t last)
{
    std::vector<std::int32_t> ids;
    for (std::int32_t id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// Each id becomes its decimal text, the bare argument form expected for an instance started
// without /I.
std::vector<std::wstring> argumentsOf(const std::vector<std::int32_t>& ids)
{
    std::vector<std::wstring> arguments;
    for (const std::int32_t id : ids)
        arguments.push_back(std::to_wstring(id));
    return arguments;
}

// Machine 7 (this program's), 7 twenty times more, then 101, 102 and 101.
std::vector<std::int32_t> repeatedMachines()
{
    // 24 entries: 21 sevens, then 101, 102 and 101 again, so the only distinct further machines
    // are 101 and 102.
    std::vector<std::int32_t> ids(21, 7);
    ids.insert(ids.end(), {101, 102, 101});
    return ids;
}

}  // namespace

class MainDlgInstancesWidget : public MainDlgWidget, public ::testing::WithParamInterface<instancesCase_t> {};

TEST_P(MainDlgInstancesWidget, StartsOneInstancePerFurtherMachineOnce)
{
    // The command line is read before open(), because the dialog takes its own machine number and
    // the /I flag from it.
    tovrikApp().readCommandLine(GetParam().commandLine);
    open(GetParam().iFlag);
    std::vector<machineHostIDname_t> machines;
    for (const std::int32_t id : GetParam().ids)
        machines.emplace_back(L"localhost", id, L"Printer", 0, 0);
    device().setServerMachines(machines);
    {
        scriptedMessageBox_t boxes;
        // A box is scripted only for the over-limit cases. remaining() == 0 then shows that the
        // expected box was actually shown.
        if (!GetParam().box.empty())
            boxes.expect(GetParam().box, MB_OK | MB_ICONEXCLAMATION, IDOK);
        // Code 131 is posted twice. The second one must start nothing more, because the expected
        // list holds each instance once.
        notify(131);
        notify(131);
        EXPECT_EQ(boxes.remaining(), 0u);
    }
    // The slicer start made by open() always comes first, followed by one start of this program
    // per expected argument.
    std::vector<std::wstring> expected{buildCommandLine(getSlicerFolder() + L"/Wendaro.EXE", L"")};
    for (const std::wstring& arguments : GetParam().arguments)
        expected.push_back(buildCommandLine(ownProgram(), arguments));
    EXPECT_EQ(starts(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    ServerLists, MainDlgInstancesWidget,
    ::testing::Values(instancesCase_t{L"\"C:\\Tovrik.exe\" /I", true, {3, 12, 14}, {L"/I 12", L"/I 14"}},
                      instancesCase_t{L"\"C:\\Tovrik.exe\"", false, {3, 12, 14}, {L"12", L"14"}},
                      instancesCase_t{L"\"C:\\Tovrik.exe\" 3", false, {3, 12, 14}, {}},
                      instancesCase_t{L"\"C:\\Tovrik.exe\"", false, {3}, {}},
                      // An instance without a machine number would start all
                      // of them again.
                      instancesCase_t{L"\"C:\\Tovrik.exe\"", false, {3, 0, 12, -5}, {L"12"}},
                      // One instance per further distinct machine, none for
                      // this program's own, 16 in all with this one.
                      instancesCase_t{L"\"C:\\Tovrik.exe\"", false, repeatedMachines(), {L"101", L"102"}},
                      instancesCase_t{L"\"C:\\Tovrik.exe\"", false, {5, 6, 5, 6}, {L"6"}},
                      instancesCase_t{L"\"C:\\Tovrik.exe\"", false, machineNumbers(1, 16),
                                      argumentsOf(machineNumbers(2, 16))},
                      instancesCase_t{L"\"C:\\Tovrik.exe\"", false, machineNumbers(1, 17),
                                      argumentsOf(machineNumbers(2, 16)),
                                      L"Only 16 machines can be opened at a time. 1 machine was not opened."},
                      instancesCase_t{L"\"C:\\Tovrik.exe\"", false, machineNumbers(1, 60),
                                      argumentsOf(machineNumbers(2, 16)),
                                      L"Only 16 machines can be opened at a time. 44 machines were not opened."},
                      instancesCase_t{L"\"C:\\Tovrik.exe\"", false, std::vector<std::int32_t>(16000, 7), {}}));

TEST_F(MainDlgWidget, TabsShowTheirPagesAndTroubleshootingKeepsTheTab)
{
    open();
    tabCtrl_t* tabs = dialog_->controls().tabs;
    ASSERT_EQ(tabs->count(), 4);
    // The double ampersand is the literal tab text, and Qt shows it as a single &.
    EXPECT_EQ(tabs->tabBar()->tabText(0), QStringLiteral("Software && Parameters"));
    EXPECT_EQ(tabs->tabBar()->tabText(2), QStringLiteral("Troubleshooting"));
    // Tab 2, Troubleshooting, has no page: its id is 0 and page(2) is null.
    const int ids[] = {pageId::softwareAndParameters, pageId::operations, 0, pageId::printerLogs};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dialog_->pageId(i), ids[i]);
        QWidget* page = dialog_->page(i);
        if (ids[i] == 0) {
            EXPECT_EQ(page, nullptr);
            continue;
        }
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(dialogId(page), ids[i]);
        EXPECT_EQ(page->parentWidget(), tabs);
        // Every page is placed at the same rectangle inside the tab control, and only the first
        // page starts visible.
        EXPECT_EQ(page->geometry(), QRect(5, 30, 690, 440));
        EXPECT_EQ(page->isHidden(), i != 0);
    }
    EXPECT_EQ(dlgItem(dialog_.get(), 1005), tabs);

    device().clearSent();
    // Moving to Operations sends exactly codes 1 and 12 and swaps which page is visible.
    tabs->tabBar()->setCurrentIndex(1);
    EXPECT_EQ(dialog_->currentTab(), 1);
    EXPECT_EQ(device().codes(), (std::vector<int>{1, 12}));
    EXPECT_FALSE(dialog_->page(1)->isHidden());
    EXPECT_TRUE(dialog_->page(0)->isHidden());
    // The Operations page answers with its inner page on screen.
    EXPECT_EQ(dialog_->currentHelpPageId(), pageId::cleanAndCalibrate);

    device().clearSent();
    // Choosing Troubleshooting is undone: the tab control goes back to 1 and nothing is sent.
    tabs->tabBar()->setCurrentIndex(2);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(dialog_->currentTab(), 1);
    EXPECT_TRUE(device().codes().empty());
    EXPECT_FALSE(dialog_->page(1)->isHidden());

    tabs->tabBar()->setCurrentIndex(3);
    EXPECT_FALSE(dialog_->page(3)->isHidden());
    EXPECT_TRUE(dialog_->page(1)->isHidden());
    EXPECT_EQ(dialog_->currentHelpPageId(), pageId::printerLogs);
}

TEST_F(MainDlgWidget, OperationsPageTakesStatusMachineInformationKeysAndHelp)
{
    open();
    operationsDlg_t* operations = dialog_->operationsPage();
    ASSERT_NE(operations, nullptr);
    EXPECT_EQ(dialog_->page(1), operations);
    dialog_->controls().tabs->tabBar()->setCurrentIndex(1);
    // Each inner tab index maps to its own help page: 3 to motors, 4 to build and 2 to processes.
    const std::pair<int, int> topics[] = {{3, pageId::motors}, {4, pageId::build}, {2, pageId::processes}};
    for (const auto& [innerTab, pageId] : topics) {
        operations->innerTabs()->tabBar()->setCurrentIndex(innerTab);
        EXPECT_EQ(dialog_->currentHelpPageId(), pageId);
    }

    // Each axis in its own step size: 1000 steps of 21892 nm on X, of
    // 22841 nm on Y ("Y Step Size", word 65).
    QWidget* motors = operations->page(3);
    device().setParameterWord(65, 22841);
    // 1000 steps of 21892 nm is 21 892 000 nm, shown as 21.89. On Y, 1000 × 22841 nm gives 22.84.
    // Both values appear after a code 111.
    device().setHeadSteps(1000, 1000);
    notify(111);
    EXPECT_EQ(windowText(dlgItem(motors, 1041)), L"21.89");
    EXPECT_EQ(windowText(dlgItem(motors, 1042)), L"22.84");
    notify(143);
    EXPECT_EQ(windowText(dlgItem(motors, 1101)), L"Cutting Knife");

    // Enter and Esc on a page close neither the page nor the program.
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // Each key goes to a control on the Motors page and then to the inner tab control, and
        // neither ends the dialog.
        QApplication::sendEvent(dlgItem(motors, 1040), &press);
        QApplication::sendEvent(operations->innerTabs(), &press);
    }
    EXPECT_FALSE(dialog_->hasEnded());
}

// Esc in the parameter editor drops the edit; Enter and Esc elsewhere on the
// Software && Parameters page do nothing; the close box still closes.
TEST_F(MainDlgWidget, SoftwarePageKeysNeverCloseTheProgram)
{
    open();
    dialog_->show();
    installationDlg_t* page = dialog_->installationPage();
    device().setEmbeddedVersion(1119);
    notify(151);
    QTreeWidget* list = page->list();
    // Clicking the centre of row 0 in the value column opens the editor on that row.
    page->onListClick(list->visualRect(list->model()->index(0, installationDlg_t::valueColumn)).center());
    ASSERT_EQ(page->editedRow(), 0);
    ASSERT_TRUE(page->editor()->isVisible());

    // The codes sent so far are saved here, so the test can show that the keys that follow send
    // nothing.
    const std::vector<int> sentBefore = device().codes();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(page->editor(), &escape);
    EXPECT_EQ(page->editedRow(), -1);
    EXPECT_FALSE(page->editor()->isVisible());
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        for (QWidget* target : {static_cast<QWidget*>(list), dlgItem(page, 1128), static_cast<QWidget*>(page)})
            QApplication::sendEvent(target, &press);
    }
    EXPECT_FALSE(dialog_->hasEnded());
    EXPECT_EQ(device().codes(), sentBefore);

    // The close box still ends the dialog at once, since open-door mode is not set here.
    dialog_->close();
    EXPECT_TRUE(dialog_->hasEnded());
}

// What a screen reader announces on the pages: each value with the caption
// beside it (what it shows now as its description), each group with its
// own title, on every page of the window, however its template nests them.
TEST_F(MainDlgWidget, ScreenReadersReadEachValueWithItsOwnName)
{
    open();
    device().setEmbeddedVersion(1119);
    notify(143);
    operationsDlg_t* operations = dialog_->operationsPage();
    // Returns the text a screen reader would get, or "(none)" when Qt has no accessible interface
    // for the widget.
    const auto read = [](QWidget* widget, QAccessible::Text kind) {
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(widget);
        return shown != nullptr ? shown->text(kind).toStdWString() : std::wstring(L"(none)");
    };
    struct value_t {
        const char* page;
        QWidget* holder;
        int ctrlId;
        std::wstring name;
        std::wstring description;
    };
    // A label that holds a value is read by the caption beside it, and its current text is read as
    // the description. In the first rows the text is empty, so the description is empty as well.
    const value_t values[] = {
        {"Clean && Calibrate", operations->page(0), 1081, L"Current Layer:", L""},
        {"Clean && Calibrate", operations->page(0), 1096, L"Last Layers Thickness (\u00b5m):", L""},
        {"Build", operations->page(4), 1081, L"# Layers in Calculation:", L""},
        {"Build", operations->page(4), 1087, L"# Accurate Search Failures:", L""},
        {"Build", operations->page(4), 1090, L"# Sensor Stuck At Start:", L""},
        {"Motors", operations->page(3), 1101, L"Current Tool:", L"Cutting Knife"},
        {"Software && Parameters", dialog_->page(0), 1008, L"Firmware Version:", L"E1.11.9"},
    };
    for (const value_t& value : values) {
        SCOPED_TRACE(std::string(value.page) + " " + std::to_string(value.ctrlId));
        QWidget* label = dlgItem(value.holder, value.ctrlId);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(read(label, QAccessible::Name), value.name);
        EXPECT_EQ(read(label, QAccessible::Description), value.description);
    }
    const auto* heightSensor = operations->page(4)->findChild<QGroupBox*>(QStringLiteral("heightSensorGroup"));
    ASSERT_NE(heightSensor, nullptr);
    EXPECT_EQ(read(const_cast<QGroupBox*>(heightSensor), QAccessible::Name), L"Height Sensor Failures");

    // Every page: a group is read by its own title, and no two empty values
    // are read alike.
    std::vector<QWidget*> pages;
    for (int tab = 0; tab < dialog_->controls().tabs->count(); ++tab)
        if (dialog_->page(tab) != nullptr && dialog_->page(tab) != operations)
            pages.push_back(dialog_->page(tab));
    for (int inner = 0; inner < operations->innerTabs()->count(); ++inner)
        pages.push_back(operations->page(inner));
    pages.push_back(operations);
    for (QWidget* page : pages) {
        SCOPED_TRACE(dialogId(page));
        for (QGroupBox* group : page->findChildren<QGroupBox*>()) {
            // In a Qt title, "&&" shows a single &, so that is what the accessible name is
            // compared with.
            const QString title = group->title().replace(QStringLiteral("&&"), QStringLiteral("&"));
            EXPECT_EQ(read(group, QAccessible::Name), title.toStdWString());
        }
        // Collects the names of value labels that have a control id, no text and a name. Each pair
        // is then compared, so two empty values never share a name.
        std::vector<std::wstring> names;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (ctrlId(label) > 0 && label->text().isEmpty() && !read(label, QAccessible::Name).empty())
                names.push_back(read(label, QAccessible::Name));
        for (std::size_t i = 0; i < names.size(); ++i)
            for (std::size_t j = i + 1; j < names.size(); ++j)
                EXPECT_NE(names[i], names[j]);
    }
}

TEST_F(MainDlgWidget, DestroyStepDropsPendingNotificationsAndTheDevice)
{
    open();
    const HWND window = dialog_->hwnd();
    const LPARAM device = reinterpret_cast<LPARAM>(static_cast<basicComm_t*>(dialog_->device()));
    // Two notifications are still queued when onDestroy runs. The checks after processEvents show
    // that neither was handled: the blink index is still 0 and the temperature text is still
    // empty.
    ASSERT_TRUE(postMessage(window, basicComm_t::notifyMessageNumber, 111, device));
    ASSERT_TRUE(postMessage(window, basicComm_t::notifyMessageNumber, 143, device));
    dialog_->onDestroy();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog_->blinkIndex(), 0);
    EXPECT_TRUE(dialog_->temperatureText().empty());
    EXPECT_EQ(dialog_->device(), nullptr);
    EXPECT_EQ(getCurrentClientDevice(), nullptr);
    EXPECT_FALSE(dialog_->isTimerRunning());
    // The window is gone, so posting to it fails. Calling onDestroy again must not touch the
    // device, which is already released.
    EXPECT_FALSE(isWindow(window));
    EXPECT_FALSE(postMessage(window, basicComm_t::notifyMessageNumber, 111, device));
    dialog_->onDestroy();  // a second time does nothing
}

TEST_F(MainDlgWidget, NotificationOfAnotherDeviceIsIgnored)
{
    open();
    // A second device's notification is ignored because the LPARAM does not match the dialog's own
    // device.
    testCommDev_t stranger;
    ASSERT_TRUE(postMessage(dialog_->hwnd(), basicComm_t::notifyMessageNumber, 111,
                            reinterpret_cast<LPARAM>(static_cast<basicComm_t*>(&stranger))));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog_->blinkIndex(), 0);
    // Codes the dialog does not handle change nothing; the code is the low 16 bits.
    notify(1);
    notify(119);
    EXPECT_EQ(dialog_->blinkIndex(), 0);
    // 0x7F0000 | 111 is 0x7F006F, whose low 16 bits are 0x006F, which is 111, so the dialog
    // handles it as code 111 and the blink advances to 1.
    notify(0x7F0000 | 111);
    EXPECT_EQ(dialog_->blinkIndex(), 1);
}

// A device that saves its opened list on its own thread when asked, as it
// saves the machine's values that a server sends.
class savingOnItsThreadDev_t : public testClientDev_t {
public:
    using testClientDev_t::testClientDev_t;
    // The number of saves still to be made. The test raises it, and the device thread lowers it by
    // one for each save.
    std::atomic<int> savesAsked{0};
    void onTick() override
    {
        testClientDev_t::onTick();
        // Each successful compare-exchange claims one save. If the exchange fails, n is reloaded,
        // so no request is saved twice or lost.
        for (int n = savesAsked.load(); n > 0; n = savesAsked.load())
            if (savesAsked.compare_exchange_weak(n, n - 1))
                saveOpenedParams();
    }
};

// The device thread never waits on a box: its failed Settings writes are
// said by the window's thread, once, with the system's reason.
TEST_F(MainDlgWidget, SettingsWritesThatFailOnTheDeviceThreadAreSaidByTheWindow)
{
    mainDlg_t::setDeviceFactory(
        [](sharedLock_t& lock) -> qvrClientDev_t* { return new savingOnItsThreadDev_t(HWND(0), lock); });
    open();
    auto& device = static_cast<savingOnItsThreadDev_t&>(*dialog_->device());
    ASSERT_TRUE(writeRawFile(device.getOpenedParamsPath(), "15 Wait Before Feeding\r\n"));
    // A read-only file makes both saves fail on the device thread.
    ASSERT_EQ(::chmod(linuxPathOf(device.getOpenedParamsPath()).c_str(), 0444), 0);
    std::thread::id shownOn;
    scriptedMessageBox_t boxes;
    boxes.expect({L"Access is denied.\r\n", false, std::nullopt, MB_OK | MB_ICONERROR, IDOK,
                  [&shownOn] { shownOn = std::this_thread::get_id(); }});
    // Two saves are asked for. The wait ends only when both are consumed and exactly one box has
    // been shown on this thread.
    device.savesAsked.store(2);
    ASSERT_TRUE(processEventsUntil([&] { return device.savesAsked.load() == 0 && boxes.shown().size() == 1; }));
    // The second failure's report, if one was posted, says nothing more.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(shownOn, std::this_thread::get_id());
    // The failed writes leave the file's contents as they were.
    EXPECT_EQ(readRawFile(device.getOpenedParamsPath()).value_or(""), "15 Wait Before Feeding\r\n");
}

TEST_F(MainDlgWidget, SoftwarePageFollowsTheDevice)
{
    open();
    installationDlg_t* page = dialog_->installationPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(dialog_->page(0), page);
    device().setEmbeddedVersion(1119);
    device().setHardwareRevision(1100);
    notify(151);
    // After code 151, the page lists 12 rows.
    EXPECT_EQ(page->rowCount(), 12);
    notify(143);
    // After code 143, version 1119 appears as E1.11.9 and revision 1100 as H1.10.0.
    EXPECT_EQ(getDlgItemText(page, 1008), L"E1.11.9");
    EXPECT_EQ(getDlgItemText(page, 1007), L"H1.10.0");
    EXPECT_EQ(getDlgItemText(page, 1013), L"0 hours");
    notify(111);
    EXPECT_EQ(getDlgItemText(page, 1006), L"0");

    device().setEmbeddedVersion(1120);
    // An opened-parameters file with one line, followed by code 104, rebuilds the list to 2 rows.
    ASSERT_TRUE(writeRawFile(device().getOpenedParamsPath(), "1 Lines Starting Speed\r\n"));
    notify(104);
    ASSERT_EQ(page->rowCount(), 2);
    // A listed parameter shows in the list, not in the comparison.
    device().setParameterWord(1, -4000);
    device().setParameterWord(2, 4430000);
    tovrikApp().refreshMainWindow();
    // Parameter 1 is named in the file, so its value shows in the list. Parameter 2 is not, so it
    // appears only in the comparison text, with its current value.
    EXPECT_EQ(page->parameterRows()[0].second, L"-4000");
    const std::wstring comparison = page->comparisonText();
    EXPECT_NE(comparison.find(L"Feeder Encoder Step-Size - Current Value: 4430000, Factory Value: "),
              std::wstring::npos);
    EXPECT_EQ(comparison.find(L"Lines Starting Speed"), std::wstring::npos);
}

}  // namespace
