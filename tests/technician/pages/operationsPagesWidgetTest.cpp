// The Operations page with its Processes and Motors pages, over a client
// device that records what the pages send (before the queue's duplicate
// rule) and whose records the tests write.
#include "link/currentClientDevice.h"
#include "machine/littleEndian.h"
#include "platform/qt/balloonTip.h"
#include "platform/qt/dlgItem.h"
#include "platform/qt/processEventsUntil.h"
#include "technician/controls/layerLengthEdit.h"
#include "technician/controls/sensorCtrl.h"
#include "technician/controls/tabCtrl.h"
#include "technician/controls/transparentBitmap.h"
#include "technician/pageIds.h"
#include "technician/pages/functionsDlg.h"
#include "technician/pages/motorsDlg.h"
#include "technician/pages/operationsDlg.h"
#include "technician/tovrikApp.h"
#include "tests/support/commaDecimalLocale.h"
#include "tests/support/scriptedMessageBox.h"
#include "tests/technician/technicianTestDevices.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using bytes_t = std::vector<std::uint8_t>;

// Indices into the inner tab bar: InnerTabsAndSensorLamps shows index 2 is "Processes" (dialog
// 189) and index 3 is "Motors" (dialog 190).
constexpr int processesTab = 2;
constexpr int motorsTab = 3;

// Adds setters that write straight into the device's status and info bytes, so the page's next
// onStatus or onMachineInfo reads exactly what a test chose. It also adds a view of the recorded
// packets as plain byte vectors, so a whole packet can be compared with ==.
class pageTestDev_t : public testClientDev_t {
public:
    explicit pageTestDev_t(sharedLock_t& lock) : testClientDev_t(HWND(0), lock) {}

    // Stores the value little-endian at a byte offset into status, under the device lock so a
    // reader never sees half a word. Offsets used below: 16 (measured height), 20 (layer length),
    // 56 (feeder steps).
    void setStatusInt(int offset, std::int32_t value)
    {
        lockGuard_t guard(getLock());
        le::putU32(&status.bytes[static_cast<std::size_t>(offset)], static_cast<std::uint32_t>(value));
    }
    // One byte of info; offset 35 holds the current tool in
    // CurrentToolAndPowerBoxesFollowTheMachineInformation.
    void setInfoByte(int offset, std::uint8_t value)
    {
        lockGuard_t guard(getLock());
        info.bytes[static_cast<std::size_t>(offset)] = value;
    }
    // The 16-bit word at info bytes 30–31, little-endian, from which the power boxes take their
    // check state and the power commands take their argument.
    void setMotorWord(std::uint16_t word)
    {
        lockGuard_t guard(getLock());
        le::putU16(&info.bytes[30], word);
    }
    // Copies only the first length() bytes of each packet, so two packets compare equal exactly
    // when their used bytes do.
    std::vector<bytes_t> sent() const
    {
        std::vector<bytes_t> result;
        for (const packetBuffer_t& packet : packets())
            result.emplace_back(packet.data(), packet.data() + packet.length());
        return result;
    }
};

// Sends one mouse event at (3,3) with its global position mapped from the widget. The left button
// counts as held for a press or double click and as released for a release, as Qt itself reports
// them.
void press(QWidget* widget, QEvent::Type type)
{
    const QPoint at(3, 3);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A QAbstractButton is clicked through click(), which emits clicked without mouse events. Any
// other control, such as the arrows, gets a real press and release so its own mouse handlers run.
void click(QWidget* control)
{
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->click();
        return;
    }
    press(control, QEvent::MouseButtonPress);
    press(control, QEvent::MouseButtonRelease);
}

// Only a KeyPress is sent; the Return and Enter handlers under test act on the press.
void key(QWidget* widget, int which)
{
    QKeyEvent down(QEvent::KeyPress, which, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
}

class OperationsPagesWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lock is handed by reference to the device's constructor.
        sharedLock_t lock;
        device_ = std::make_unique<pageTestDev_t>(lock);
        // The pages reach the device through this global, so it is set before the page is built
        // and cleared in TearDown before the device goes.
        setCurrentClientDevice(device_.get());
        device_->setLinkUp(true);
        // The page must be shown and must be the active window: several tests depend on real
        // focus, and StatusNeverOverwritesWhatIsBeingTyped moves activation away and back.
        device_->setMachineState(2);  // the gate sends nothing before a command
        page_ = std::make_unique<operationsDlg_t>();
        page_->onInitDialog();
        page_->show();
        page_->activateWindow();
        ASSERT_TRUE(processEventsUntil([this] { return QApplication::activeWindow() == page_.get(); }));
    }
    // The page is destroyed first, while its device is still current; only then is the global
    // cleared and the device freed.
    void TearDown() override
    {
        page_.reset();
        setCurrentClientDevice(nullptr);
        device_.reset();
    }

    // Selects through the tab bar, as a click would, so the page-change handling runs;
    // InnerTabsAndSensorLamps shows that the change itself sends codes 1 and 12.
    QWidget* inner(int tab)
    {
        page_->innerTabs()->tabBar()->setCurrentIndex(tab);
        return page_->page(tab);
    }
    QWidget* item(int tab, int id) { return dlgItem(page_->page(tab), id); }
    // Waits until the edit really has focus before setting its text. Commit-on-leaving and Enter
    // handling act on the focused edit, so setting text without focus would not test them.
    void type(int tab, int id, const QString& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(item(tab, id));
        ASSERT_NE(edit, nullptr) << id;
        edit->setFocus();
        ASSERT_TRUE(processEventsUntil([edit] { return QApplication::focusWidget() == edit; })) << id;
        edit->setText(text);
    }
    QWidget* focused() const { return QApplication::focusWidget(); }

    std::unique_ptr<pageTestDev_t> device_;
    std::unique_ptr<operationsDlg_t> page_;
};

TEST_F(OperationsPagesWidget, InnerTabsAndSensorLamps)
{
    struct tab_t {
        const char* caption;
        int dialogId;
    };
    // Expected caption and dialog id of each of the five inner pages, in tab order.
    const tab_t tabs[] = {{"Clean && Calibrate", 191}, {"Run Tests", 187}, {"Processes", 189},
                          {"Motors", 190},             {"Build", 192}};
    tabCtrl_t* bar = page_->innerTabs();
    EXPECT_EQ(ctrlId(bar), 1017);
    ASSERT_EQ(bar->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(bar->tabBar()->tabText(i), QString::fromLatin1(tabs[i].caption));
        QWidget* page = page_->page(i);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(dialogId(page), tabs[i].dialogId);
        EXPECT_EQ(page->parentWidget(), bar);
        EXPECT_EQ(page->geometry(), QRect(5, 30, 552, 405)) << i;
        // Only the first page is visible at start; the others are hidden until chosen.
        EXPECT_EQ(page->isHidden(), i != 0);
    }
    EXPECT_EQ(page_->currentPageId(), 191);

    // Cleared first so that only what the tab change sends is compared.
    device_->clearSent();
    inner(motorsTab);
    EXPECT_EQ(device_->codes(), (std::vector<int>{1, 12}));
    EXPECT_EQ(page_->currentPageId(), 190);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(page_->page(i)->isHidden(), i != motorsTab);

    struct lamp_t {
        int id;
        const char* label;
        std::uint32_t mask;
        const char* tooltip;
    };
    // Each lamp's mask bit in the sensor word, with its label text and the connector named in its
    // tooltip.
    const lamp_t lamps[] = {
        {1018, "1 mm Pen", 0x80, "J30"},          {1019, "3 mm Pen", 0x40, "J27"},
        {1025, "6 mm Pen", 0x20, "J24"},          {1030, "Roll Encoder", 0x10, "J21"},
        {1031, "Feeder Lower", 0x10000000, "J20"}, {1032, "Feeder Upper", 0x8, "J18"},
        {1035, "Feeder Encoder", 0x100, "J13"},   {1027, "Iron Home", 0x200000, "J11"},
        {1028, "Hook Home", 0x400, "J19"},        {1029, "Pump Home", 0x1000000, "J6"},
        {1036, "Height Touch", 0x400000, "J2"},   {1037, "X Home", 0x10000, "J1"},
        {1038, "Y Home", 0x20000, "J3"},          {1039, "Z Home", 0x40000, "J5"},
        {1033, "Door Open", 0x80000, "J7 (old), J22 & J25 (new)"},
        {1034, "Door Max", 0x100000, "J9"},
    };
    // All bits set, so every lamp must show lit whatever its mask.
    device_->setSensorWord(0xFFFFFFFF);
    page_->onStatus();
    for (const lamp_t& lamp : lamps) {
        auto* control = dlgItemAs<sensorCtrl_t>(page_.get(), lamp.id);
        ASSERT_NE(control, nullptr) << lamp.id;
        EXPECT_EQ(control->mask(), lamp.mask) << lamp.label;
        EXPECT_EQ(control->toolTip(), QString::fromLatin1(lamp.tooltip)) << lamp.label;
        // The label stands beside its lamp.
        bool labelled = false;
        // A label belongs to a lamp when it is a direct child of the operations page, carries the
        // lamp's text and has the same top edge as the lamp.
        for (const QLabel* label : page_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            labelled = labelled || (label->text() == QString::fromLatin1(lamp.label) &&
                                    label->geometry().top() == control->geometry().top());
        EXPECT_TRUE(labelled) << lamp.label;
        EXPECT_EQ(control->shownState(), sensorCtrl_t::lit_e) << lamp.label;
    }
    EXPECT_EQ(windowText(dlgItem(page_.get(), 1020)), L"Sensors:");
    EXPECT_TRUE(dlgItem(page_.get(), 1020)->font().bold());
    EXPECT_TRUE(dlgItem(page_->page(processesTab), 1063)->font().bold());
    EXPECT_FALSE(item(processesTab, 1033)->font().bold());
    EXPECT_FALSE(dlgItemAs<transparentBitmap_t>(page_->page(processesTab), 1029)->bitmap().isNull());
}

// What each button and arrow pushes, in machine state 2 (the gate adds
// nothing before it): the command with its arguments at their widths, then
// whatever follows it.
TEST_F(OperationsPagesWidget, EveryButtonAndArrowPushesItsCommand)
{
    // These three values make Idle Position's Z target: 3 mm + 1 mm + 2 mm = 6,000,000 nm, sent as
    // 80 8D 5B 00.
    device_->setParameterWord(17, 3000000);  // Z Safe Pos
    device_->setParameterWord(43, 1000000);  // Z Base Delta
    device_->setStatusInt(16, 2000000);      // measured height
    struct case_t {
        int tab;
        int id;
        const char* caption;  // nullptr: an arrow
        std::vector<bytes_t> sent;
    };
    // The single-byte packets that follow most commands.
    const bytes_t s1{1}, s12{12};
    const case_t cases[] = {
        {processesTab, 1033, "Check Height", {{139, 1}, s1, s12}},
        {processesTab, 1030, "Feed Layer", {{144}, s1, s12}},
        {processesTab, 1031, "Hook", {{151, 1}, s1, s12}},
        {processesTab, 1034, "Un-Hook", {{151, 0}, s1, s12}},
        {processesTab, 1032, "Iron Layer", {{142, 1}, s1, s12}},
        {processesTab, 1024, "Trim Layer", {{143}, s1, s12}},
        {processesTab, 1026, "Home Layer", {{130, 4}, s1, s12}},
        {processesTab, 1027, "Un-Feed Layer", {{161}, s1, s12}},
        {processesTab, 1028, "Activate Full Cycle", {{145}, s1, s12}},
        {motorsTab, 1050, "Find Home XY", {{130, 0}, s1, s12}},
        {motorsTab, 1019, "Down to Home Sensor", {{130, 2}, s1, s12}},
        {motorsTab, 1023, "Home Layer", {{130, 4}, s1, s12}},
        {motorsTab, 1030, "Feed Layer", {{144}, s1, s12}},
        {motorsTab, 1027, "Un-Feed Layer", {{161}, s1, s12}},
        {motorsTab, 1051, "Move XY Head To Machine Back", {{154}, s1, s12}},
        {motorsTab, 1098, "Take 1mm Pen", {{140, 4, 0}, s1, s12}},
        {motorsTab, 1099, "Take 3mm Pen", {{140, 5, 0}, s1, s12}},
        {motorsTab, 1100, "Take 6mm Pen", {{140, 6, 0}, s1, s12}},
        {motorsTab, 1102, "Return Tool", {{141, 0}, s1, s12}},
        // Z: 3 mm + 2 mm + 1 mm = 6,000,000 nm, queued directly after the gate.
        {motorsTab, 1020, "Idle Position", {{129, 2, 0x80, 0x8D, 0x5B, 0x00}, s1}},
        // X 12.25 mm, Y -0.0000019 mm (truncated toward zero to -1 nm).
        {motorsTab, 1049, "Move XY Head To:", {{135, 0x90, 0xEB, 0xBA, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, s1, s12}},
        {motorsTab, 1036, nullptr, {{128, 1, 0x80, 0x96, 0x98, 0x00}, s1, s12}},  // Y +10 mm
        {motorsTab, 1037, nullptr, {{128, 1, 0x80, 0x69, 0x67, 0xFF}, s1, s12}},  // Y -10 mm
        {motorsTab, 1038, nullptr, {{128, 0, 0x80, 0x69, 0x67, 0xFF}, s1, s12}},  // X -10 mm
        {motorsTab, 1039, nullptr, {{128, 0, 0x80, 0x96, 0x98, 0x00}, s1, s12}},  // X +10 mm
        {motorsTab, 1044, nullptr, {{128, 2, 0x00, 0x2D, 0x31, 0x01}, s1, s12}},  // Z +20 mm
        {motorsTab, 1045, nullptr, {{128, 2, 0x00, 0xD3, 0xCE, 0xFE}, s1, s12}},  // Z -20 mm
    };
    // Set once for the "Move XY Head To:" row. The step edits keep their first text, which the
    // arrow rows show to be 10 mm for X and Y (80 96 98 00 = 10,000,000) and 20 mm for Z (00 2D 31
    // 01).
    inner(motorsTab);
    dynamic_cast<QLineEdit*>(item(motorsTab, 1041))->setText(QStringLiteral("12.25"));
    dynamic_cast<QLineEdit*>(item(motorsTab, 1042))->setText(QStringLiteral("-0.0000019"));
    // Each row selects its tab again, then clears the record, so the tab change's own 1 and 12 are
    // not counted.
    for (const case_t& c : cases) {
        inner(c.tab);
        QWidget* control = item(c.tab, c.id);
        ASSERT_NE(control, nullptr) << c.id;
        // Arrows have no caption to check.
        if (c.caption != nullptr) {
            EXPECT_EQ(windowText(control), QString::fromLatin1(c.caption).toStdWString());
        }
        device_->clearSent();
        click(control);
        EXPECT_EQ(device_->sent(), c.sent) << c.id;
    }

    // A double click on an arrow moves twice (the queue may merge the two on
    // the wire; both are pushed).
    auto* right = item(motorsTab, 1039);
    device_->clearSent();
    press(right, QEvent::MouseButtonPress);
    press(right, QEvent::MouseButtonRelease);
    // Qt delivers the second press of a double click as MouseButtonDblClick; the expected codes
    // show that the arrow treats it as a second press.
    press(right, QEvent::MouseButtonDblClick);
    press(right, QEvent::MouseButtonRelease);
    EXPECT_EQ(device_->codes(), (std::vector<int>{128, 1, 12, 128, 1, 12}));
}

// A step or target that is no length the machine can take sends nothing
// and says so in one box; one that is sends, with no box.
TEST_F(OperationsPagesWidget, TypedDistancesThatAreNoNumberOrDoNotFitSendNothingAndSaySo)
{
    struct case_t {
        int edit;
        int arrow;
        const char* text;
        std::vector<int> codes;  // empty: refused with the box
        std::int32_t distance;
    };
    // 2147 mm is 2,147,000,000 nm, which fits in int32 (at most 2,147,483,647); 2148 mm does not.
    // -2147.483648 mm is exactly INT32_MIN, so negating it for the minus arrow would overflow. X
    // minus (1038) turns 2147 into -2,147,000,000, and Z minus turns " 1.5 " into -1,500,000 after
    // the blanks are dropped.
    const case_t cases[] = {
        {1048, 1044, "2147", {128, 1, 12}, 2147000000},
        {1048, 1044, "2148", {}, 0},
        {1048, 1045, "-2147.483648", {}, 0},  // fits, but not turned round
        {1040, 1038, "2147", {128, 1, 12}, -2147000000},
        {1040, 1039, "1e999", {}, 0},
        {1048, 1045, " 1.5 ", {128, 1, 12}, -1500000},
        // Not one number (the texts that are are the length reader's
        // table): neither its front nor 0 is sent.
        {1040, 1039, "abc", {}, 0},
        {1048, 1044, "1,5", {}, 0},
    };
    struct target_t {
        const char* x;
        const char* y;
        int enterIn;             // Enter in this edit, else a click on "Move XY Head To:"
        std::vector<int> codes;  // empty: refused with the box
    };
    // A pair is refused when either part is no number or does not fit; a refused pair gives a
    // single box even when both parts are bad.
    const target_t targets[] = {
        {"3000", "10", 0, {}},
        {"12,5", "7,25", 0, {}},  // both refused: still one box
        {"12abc", "7.25", 1041, {}},
        {"12.5", "7.2.5", 1042, {}},
        {" 12.5", "7.25 ", 0, {135, 1, 12}},
        {"12.5", "7.25", 1042, {135, 1, 12}},
    };
    inner(motorsTab);
    // Run once under the default locale and once under a comma-decimal one. A fresh
    // scriptedMessageBox_t per run means each refusal must show exactly the one box queued for it.
    const auto check = [&] {
        scriptedMessageBox_t boxes;
        const auto expectBoxIfRefused = [&](const std::vector<int>& codes) {
            if (codes.empty())
                boxes.expect(L"Invalid distance specified.", MB_OK | MB_ICONSTOP, IDOK);
        };
        for (const case_t& c : cases) {
            dynamic_cast<QLineEdit*>(item(motorsTab, c.edit))->setText(QString::fromLatin1(c.text));
            device_->clearSent();
            expectBoxIfRefused(c.codes);
            click(item(motorsTab, c.arrow));
            // ASSERT stops the lambda at the first bad row, so the rows after it are not run on
            // top of a wrong state.
            ASSERT_EQ(device_->codes(), c.codes) << c.text;
            ASSERT_EQ(boxes.remaining(), 0u) << c.text;
            if (!c.codes.empty()) {
                // The distance follows the code byte and the axis byte, at byte offset 2.
                EXPECT_EQ(device_->packets().front().i32(2), c.distance) << c.text;
            }
        }
        for (const target_t& t : targets) {
            dynamic_cast<QLineEdit*>(item(motorsTab, 1041))->setText(QString::fromLatin1(t.x));
            dynamic_cast<QLineEdit*>(item(motorsTab, 1042))->setText(QString::fromLatin1(t.y));
            // For an Enter row the edit is typed into again so that it holds focus, and Return
            // then goes to that edit.
            if (t.enterIn != 0)
                type(motorsTab, t.enterIn, QString::fromLatin1(t.enterIn == 1041 ? t.x : t.y));
            device_->clearSent();
            expectBoxIfRefused(t.codes);
            if (t.enterIn != 0)
                key(focused(), Qt::Key_Return);
            else
                click(item(motorsTab, 1049));
            ASSERT_EQ(device_->codes(), t.codes) << t.x << " " << t.y;
            ASSERT_EQ(boxes.remaining(), 0u) << t.x << " " << t.y;
            if (!t.codes.empty()) {
                // Packet 135 holds X at byte 1 and Y at byte 5: 12.5 mm is 12,500,000 nm and 7.25
                // mm is 7,250,000 nm.
                EXPECT_EQ(device_->packets().front().i32(1), 12500000);
                EXPECT_EQ(device_->packets().front().i32(5), 7250000);
            }
        }
    };
    check();
    SCOPED_TRACE("comma-decimal locale");
    const commaDecimalLocale_t comma;
    const QLocale before;
    // Even with a German default QLocale, "1,5" and "12,5" stay refused and "12.5" is read, so the
    // reader does not follow the locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    check();
    QLocale::setDefault(before);
}

TEST_F(OperationsPagesWidget, PowerBoxesSwitchTheirGroupByTheMotorWord)
{
    struct case_t {
        int id;
        std::uint16_t word;
        std::vector<bytes_t> sent;
    };
    const bytes_t s1{1}, s12{12};
    // Each box is tried with two motor words, one giving the argument 0 and the other 2. For XY
    // the gate sends Y's 131 with 1 and 12; X's 131 then goes straight after, followed by 12.
    const case_t cases[] = {
        // XY: the gate's 131 for Y, then X directly, then 12.
        {1035, 0x1200, {{131, 1, 0}, s1, s12, {131, 0, 0}, s12}},
        {1035, 0x1400, {{131, 1, 2}, s1, s12, {131, 0, 2}, s12}},
        {1043, 0x0400, {{131, 2, 0}, s1, s12, s12}},
        {1043, 0x1200, {{131, 2, 2}, s1, s12, s12}},
        {1046, 0x1000, {{131, 4, 0}, s1, s12, s12}},
        {1046, 0x0600, {{131, 4, 2}, s1, s12, s12}},
    };
    inner(motorsTab);
    for (const case_t& c : cases) {
        device_->setMotorWord(c.word);
        device_->clearSent();
        click(item(motorsTab, c.id));
        EXPECT_EQ(device_->sent(), c.sent) << c.id << " " << c.word;
    }

    // A building machine switches nothing off, X included.
    device_->setMachineState(1);
    scriptedMessageBox_t boxes;
    boxes.expect(L"This machine is building a model. Pause machine first.", MB_ICONEXCLAMATION, IDOK);
    device_->clearSent();
    click(item(motorsTab, 1035));
    EXPECT_TRUE(device_->codes().empty());
    EXPECT_EQ(boxes.remaining(), 0u);
}

TEST_F(OperationsPagesWidget, CurrentToolAndPowerBoxesFollowTheMachineInformation)
{
    struct toolCase_t {
        int tool;
        const wchar_t* text;
    };
    // Tool 7 reads as the 6 mm pen, just as 6 does. -1, stored as byte 0xFF, means no tool. 3 and
    // -2 (0xFE) match no tool and read "Unknown".
    const toolCase_t tools[] = {{0, L"Cutting Knife"}, {4, L"1mm Pen"},        {5, L"3mm Pen"},
                                {6, L"6mm Pen"},       {7, L"6mm Pen"},        {9, L"Trimming Knife"},
                                {-1, L"Without Tool"}, {3, L"Unknown"},        {-2, L"Unknown"}};
    for (const toolCase_t& c : tools) {
        device_->setInfoByte(35, static_cast<std::uint8_t>(c.tool));
        page_->onMachineInfo();
        EXPECT_EQ(windowText(item(motorsTab, 1101)), c.text) << c.tool;
    }

    struct boxCase_t {
        std::uint16_t word;
        Qt::CheckState xy, z, feeder;
    };
    // Each box is tri-state: checked, unchecked, or partly checked when its group's motors differ,
    // all as taken from the motor word.
    const boxCase_t boxes[] = {
        {0x1600, Qt::Unchecked, Qt::Unchecked, Qt::Unchecked},
        {0x0000, Qt::Checked, Qt::Checked, Qt::Checked},
        {0x1616, Qt::PartiallyChecked, Qt::PartiallyChecked, Qt::PartiallyChecked},
        {0x0416, Qt::Checked, Qt::PartiallyChecked, Qt::Checked},
        {0x1202, Qt::PartiallyChecked, Qt::Checked, Qt::Unchecked},
    };
    for (const boxCase_t& c : boxes) {
        device_->setMotorWord(c.word);
        page_->onMachineInfo();
        EXPECT_EQ(dynamic_cast<QCheckBox*>(item(motorsTab, 1035))->checkState(), c.xy) << c.word;
        EXPECT_EQ(dynamic_cast<QCheckBox*>(item(motorsTab, 1043))->checkState(), c.z) << c.word;
        EXPECT_EQ(dynamic_cast<QCheckBox*>(item(motorsTab, 1046))->checkState(), c.feeder) << c.word;
    }
}

TEST_F(OperationsPagesWidget, CheckHeightOnlyWithTheMediaTrimmed)
{
    // "Feed upto trim" 142,000,000 nm is 18066 feeder steps of 7860 nm.
    device_->setParameterWord(6, 142000000);
    device_->setParameterWord(68, 7860);
    inner(processesTab);
    // 142,000,000 / 7860 = 18066.4, so 18066 steps (141,998,760 nm) is still within the trim
    // point, while 18067 steps (142,006,620 nm) is past it and refused.
    device_->setStatusInt(56, 18066);
    device_->clearSent();
    click(item(processesTab, 1033));
    EXPECT_EQ(device_->codes(), (std::vector<int>{139, 1, 12}));

    scriptedMessageBox_t boxes;
    boxes.expect(L"Check height can be done only when the media is trimmed and unfed.", MB_ICONSTOP, IDOK);
    device_->setStatusInt(56, 18067);
    device_->clearSent();
    click(item(processesTab, 1033));
    EXPECT_TRUE(device_->codes().empty());
    EXPECT_EQ(boxes.remaining(), 0u);
}

TEST_F(OperationsPagesWidget, LayerLengthIsCommittedOnLeavingOrEnter)
{
    struct case_t {
        int tab;
        const char* text;
        std::int32_t machineNm;  // the status's layer length
        bool enter;              // Enter, else leaving the edit for "Check Height"/"XY Step"
        std::vector<bytes_t> sent;
        bool focusToFeed;
        // Refused with the box that names the longest length.
        bool refused = false;
        // Typed key by key: what the edit drops, with the balloon that says so.
        const char* shown = nullptr;
    };
    const std::vector<bytes_t> nothing;
    // 5 mm is 40 4B 4C 00 (5,000,000 nm) and 2147 mm is C0 9E F8 7F; a commit sends 14 then 1,
    // with no 12. A machine value of 5,999,999 nm counts as the typed 5, so nothing is sent.
    // Typing "1,5" key by key drops the comma, giving 15 mm = C0 E1 E4 00. Values of 0 and empty
    // send nothing and give no box.
    const case_t cases[] = {
        {processesTab, "5", 0, false, {{14, 0x40, 0x4B, 0x4C, 0x00}, {1}}, true},
        {motorsTab, "5", 0, true, {{14, 0x40, 0x4B, 0x4C, 0x00}, {1}}, true},
        {processesTab, "5", 5999999, true, nothing, true},  // already the machine's
        {processesTab, "0", 0, false, nothing, false},
        {motorsTab, "", 0, true, nothing, false},
        {processesTab, "2147", 0, true, {{14, 0xC0, 0x9E, 0xF8, 0x7F}, {1}}, true},
        {motorsTab, "2148", 0, false, nothing, false, true},
        {processesTab, "99999999999", 0, true, nothing, false, true},
        {processesTab, "1,5", 0, true, {{14, 0xC0, 0xE1, 0xE4, 0x00}, {1}}, true, false, "15"},
    };
    for (const case_t& c : cases) {
        QWidget* page = inner(c.tab);
        // Set before typing, so the commit compares against this row's machine value.
        device_->setStatusInt(20, c.machineNm);
        if (c.shown == nullptr) {
            type(c.tab, 1025, QString::fromLatin1(c.text));
        } else {
            type(c.tab, 1025, QString());
            for (const QChar ch : QString::fromLatin1(c.text)) {
                // The event carries its text, so the edit's character filter sees the character
                // just as it would from a keyboard.
                QKeyEvent press(QEvent::KeyPress, ch.unicode(), Qt::NoModifier, QString(ch));
                QApplication::sendEvent(focused(), &press);
            }
            EXPECT_EQ(windowText(item(c.tab, 1025)), QString::fromLatin1(c.shown).toStdWString());
            const std::optional<balloonTip_t> balloon = shownBalloonTip();
            ASSERT_TRUE(balloon.has_value()) << c.text;
            EXPECT_EQ(balloon->title, L"Unacceptable Character");
            EXPECT_EQ(balloon->text, L"You can only type a number here.");
        }
        device_->clearSent();
        scriptedMessageBox_t boxes;
        if (c.refused)
            boxes.expect(L"The layer length can be at most 2147mm.", MB_OK | MB_ICONSTOP, IDOK);
        // Check Height on the Processes page; on the Motors page, edit 1040, which appears as "XY
        // Step" in the case comment.
        QWidget* elsewhere = item(c.tab, c.tab == processesTab ? 1033 : 1040);
        if (c.enter)
            key(focused(), Qt::Key_Return);
        else
            elsewhere->setFocus();
        // Lets the queued focus events run before the record is checked, because leaving the edit
        // is what commits.
        ASSERT_TRUE(processEventsUntil([&] { return focused() != nullptr; }));
        EXPECT_EQ(device_->sent(), c.sent) << c.text;
        EXPECT_EQ(boxes.remaining(), 0u) << c.text;
        // After a send, focus moves to Feed Layer (1030). Otherwise Enter leaves focus in the
        // edit, and leaving it keeps focus where it went.
        QWidget* expectedFocus = c.focusToFeed ? dlgItem(page, 1030) : c.enter ? item(c.tab, 1025) : elsewhere;
        EXPECT_EQ(focused(), expectedFocus) << c.text;
    }

    // A building machine: nothing goes out, the warning is shown, and the
    // focus still moves on.
    inner(processesTab);
    device_->setStatusInt(20, 0);
    device_->setMachineState(1);
    scriptedMessageBox_t boxes;
    boxes.expect(L"This machine is building a model. Pause machine first.", MB_ICONEXCLAMATION, IDOK);
    type(processesTab, 1025, QStringLiteral("7"));
    device_->clearSent();
    // The keypad Enter commits just as Return does.
    key(focused(), Qt::Key_Enter);
    EXPECT_TRUE(device_->codes().empty());
    EXPECT_EQ(boxes.remaining(), 0u);
    EXPECT_EQ(focused(), item(processesTab, 1030));
}

TEST_F(OperationsPagesWidget, StatusNeverOverwritesWhatIsBeingTyped)
{
    // 1000 steps of 21892 nm: 21.892 mm; 5 mm of layer length.
    device_->setHeadSteps(1000, -2000);
    // 1000 × 21,892 nm = 21.892 mm, shown as "21.89"; -2000 steps gives -43.784 mm, shown as
    // "-43.78". 5,000,000 nm shows as "5" on both pages' layer edits.
    device_->setStatusInt(20, 5000000);
    inner(motorsTab);
    page_->onStatus();
    EXPECT_EQ(windowText(item(motorsTab, 1041)), L"21.89");
    EXPECT_EQ(windowText(item(motorsTab, 1042)), L"-43.78");
    EXPECT_EQ(windowText(item(motorsTab, 1025)), L"5");
    EXPECT_EQ(windowText(item(processesTab, 1025)), L"5");

    // Typing X: neither X nor Y changes under the technician's hands, not
    // even while the program is not the active one.
    type(motorsTab, 1041, QStringLiteral("100.5"));
    // New head position 43.784 mm and 65.676 mm, and 8 mm of layer length; only the layer edit,
    // which is not being typed in, may take its value.
    device_->setHeadSteps(2000, 3000);
    device_->setStatusInt(20, 8000000);
    page_->onStatus();
    // With another window active, the page must still leave the edit that has focus on the page
    // alone.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == &other; }));
    page_->onStatus();
    EXPECT_EQ(windowText(item(motorsTab, 1041)), L"100.5");
    EXPECT_EQ(windowText(item(motorsTab, 1042)), L"-43.78");
    EXPECT_EQ(windowText(item(motorsTab, 1025)), L"8");

    // Enter in the X edit moves the head to the typed X and the shown Y.
    page_->activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return focused() == item(motorsTab, 1041); }));
    device_->clearSent();
    key(focused(), Qt::Key_Return);
    // X is the typed 100.5 mm (20 82 FD 05 = 100,500,000), and Y is the shown text -43.78 mm (60
    // F8 63 FD = -43,780,000), not the head's exact -43,784,000.
    EXPECT_EQ(device_->sent(), (std::vector<bytes_t>{{135, 0x20, 0x82, 0xFD, 0x05, 0x60, 0xF8, 0x63, 0xFD}, {1}, {12}}));

    // Away from the edits the status shows the head again.
    item(motorsTab, 1040)->setFocus();
    ASSERT_TRUE(processEventsUntil([&] { return focused() == item(motorsTab, 1040); }));
    page_->onStatus();
    EXPECT_EQ(windowText(item(motorsTab, 1041)), L"43.78");
    EXPECT_EQ(windowText(item(motorsTab, 1042)), L"65.68");
}

}  // namespace
