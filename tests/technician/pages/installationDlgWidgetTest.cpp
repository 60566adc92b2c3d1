// The Software && Parameters page over a device that records what the page
// sends (no server: what it sends only waits in the queue), with file
// dialogs and message boxes answered by the test.
#include "link/currentClientDevice.h"
#include "machine/globalNames.h"
#include "machine/machineParam.h"
#include "machine/programUtils.h"
#include "machine/textUtils.h"
#include "platform/process.h"
#include "platform/qt/colorref.h"
#include "platform/qt/dlgItem.h"
#include "platform/qt/fileDialogHook.h"
#include "platform/qt/printDialogHook.h"
#include "technician/pages/installationDlg.h"
#include "technician/tovrikApp.h"
#include "tests/support/commaDecimalLocale.h"
#include "tests/support/printedPdf.h"
#include "tests/support/scriptedMessageBox.h"
#include "tests/support/tempPrefix.h"
#include "tests/technician/technicianTestDevices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>
#include <sys/stat.h>

namespace {

// Word indices into the device's parameter memory; sentWords turns a write packet's offset into
// the same index, so these compare directly with what was sent.
constexpr int trimYWord = 51;        // "Trim Y initial", nano,y
constexpr int startSpeedWord = 1;    // "Lines Starting Speed"
constexpr int ironEndSpeedWord = 119;  // "V1 (Iron End Speed)"
// RestoreWritesFactoryValuesAsStored also reads this word's factory copy at
// paramLayout::factoryBlockWord plus this index.
constexpr int xStepSizeWord = 64;    // "X Step Size", nanometres shown in mm

// A file's line by its number (1 = the first), without its CR LF.
std::string lineOf(const std::string& crlfText, int number)
{
    // Each pass skips past the next CR LF, so number 1 starts at 0. For "a\r\nb\r\n" and number 2,
    // start becomes 3 and the line ends at the CR at 4, giving "b"; a last line with no CR LF runs
    // to the end of the text.
    std::size_t start = 0;
    for (int n = 1; n < number; ++n)
        start = crlfText.find("\r\n", start) + 2;
    return crlfText.substr(start, crlfText.find("\r\n", start) - start);
}

// The file with one line replaced.
std::string withLine(const std::string& crlfText, int number, const std::string& line)
{
    std::size_t start = 0;
    for (int n = 1; n < number; ++n)
        start = crlfText.find("\r\n", start) + 2;
    // The tail is taken from the CR LF that ended the old line, so that CR LF is kept: a
    // replacement of "" leaves an empty line, and the lines after it keep their numbers.
    return crlfText.substr(0, start) + line + crlfText.substr(crlfText.find("\r\n", start));
}

// The file's first lines, each with its CR LF: a file cut at a line end.
std::string linesUpTo(const std::string& crlfText, int number)
{
    std::size_t end = 0;
    for (int n = 1; n <= number; ++n)
        end = crlfText.find("\r\n", end) + 2;
    return crlfText.substr(0, end);
}

// One parameter write as the page sent it; the defaulted == lets EXPECT_EQ compare whole vectors
// of them.
struct sentWord_t {
    int index;
    std::int32_t value;
    bool operator==(const sentWord_t&) const = default;
};

// Each test gets a fresh device and page, and dialogs, the launcher and message boxes are answered
// by hooks the tests set.
class InstallationDlgWidget : public prefixTest {
protected:
    void SetUp() override
    {
        // The device is made the current one before its folders are created and before the page is
        // built.
        device_ = std::make_unique<testClientDev_t>(HWND(0), lock_);
        setCurrentClientDevice(device_.get());
        device_->createMachineFolders();
        page_ = std::make_unique<installationDlg_t>();
    }

    void TearDown() override
    {
        // Teardown runs in reverse: the page goes first, the hooks are cleared so no later test
        // sees them, and the current-device pointer is cleared before the device it points to is
        // destroyed.
        page_.reset();
        setFileDialogHook({});
        setLauncherHook({});
        setCurrentClientDevice(nullptr);
        device_.reset();
    }

    // The page as the main window shows it after a machine change.
    void refill(std::uint16_t version)
    {
        // Tests that write the opened parameters file call this afterwards, so the rows come from
        // that file and the given firmware version.
        device_->setEmbeddedVersion(version);
        page_->fillParameterList();
        page_->buildComparisonText();
    }

    void answerFileDialog(const std::wstring& path)
    {
        // The dialog is never cancelled; the request is kept so tests can check the start path,
        // default suffix and overwrite prompt the page asked for.
        setFileDialogHook([this, path](const fileDialogRequest_t& request) -> std::optional<std::wstring> {
            lastRequest_ = request;
            return path;
        });
    }

    std::int32_t word(int index)
    {
        // The whole memory is copied each call, and at() throws for an index past
        // paramLayout::words.
        std::vector<std::int32_t> memory(paramLayout::words);
        device_->getParameterMemory(memory.data());
        return memory.at(static_cast<std::size_t>(index));
    }

    // The parameter writes (command 3) sent since the last clear.
    std::vector<sentWord_t> sentWords() const
    {
        // Only packets whose first byte is 3 count; the 16-bit field at offset 1 is divided by 4
        // to give the word, so an offset of 204 is word 51, Trim Y, and the 32-bit value starts at
        // offset 3.
        std::vector<sentWord_t> words;
        for (const packetBuffer_t& packet : device_->packets())
            if (packet.u8(0) == 3)
                words.push_back({packet.u16(1) / 4, packet.i32(3)});
        return words;
    }
    std::optional<std::int32_t> sentValueOf(int index) const
    {
        // The first write to that word wins; nullopt means the word was not written since the last
        // clearSent.
        for (const sentWord_t& sent : sentWords())
            if (sent.index == index)
                return sent.value;
        return std::nullopt;
    }

    int rowOf(const std::wstring& name) const
    {
        // Returns -1 when the name is not listed, which tests catch with ASSERT_GE or ASSERT_GT
        // before using the row.
        const auto rows = page_->parameterRows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].first == name)
                return static_cast<int>(i);
        return -1;
    }
    QTreeWidgetItem* item(int row) const { return page_->list()->topLevelItem(row); }

    void clickValueCell(int row)
    {
        // Column 1 holds the value; its cell centre goes straight to onListClick, as if the mouse
        // had clicked there.
        const QRect cell = page_->list()->visualRect(page_->list()->model()->index(row, 1));
        page_->onListClick(cell.center());
    }
    void pressEnter(const QString& text)
    {
        // A real Return key press is sent rather than a direct call, so the editor's own key
        // handling decides whether to commit, ask or stay open.
        page_->editor()->setText(text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(page_->editor(), &press);
    }

    // lock_ is declared first, so it is destroyed after device_, which is built from it.
    sharedLock_t lock_;
    std::unique_ptr<testClientDev_t> device_;
    std::unique_ptr<installationDlg_t> page_;
    // Filled in only by the hook answerFileDialog sets; until then it keeps its default values.
    fileDialogRequest_t lastRequest_;
};

}  // namespace

TEST_F(InstallationDlgWidget, EditorCommitsOnlyANewReadableValueAfterYes)
{
    page_->show();
    refill(1119);
    const int row = rowOf(L"Trim Y initial");
    ASSERT_GE(row, 0);
    scriptedMessageBox_t boxes;
    clickValueCell(row);
    EXPECT_TRUE(page_->editor()->isVisible());
    EXPECT_EQ(page_->editedRow(), row);
    EXPECT_EQ(page_->editor()->text(), QStringLiteral("1.5mm"));
    // Columns 3 and 4 show the lowest and highest values the parameter takes.
    EXPECT_EQ(item(row)->text(3), QStringLiteral("0.5mm"));
    EXPECT_EQ(item(row)->text(4), QStringLiteral("2.5mm"));

    // Not one number: the editor stays with the text, in every locale.
    const auto staysOpen = [&] {
        // "1,5" is refused in the German locale too, so the editor reads only a dot as the decimal
        // sign.
        for (const QString& text : {QStringLiteral("abc"), QStringLiteral("1,5"), QStringLiteral("12abc")}) {
            pressEnter(text);
            EXPECT_EQ(page_->editedRow(), row);
            EXPECT_EQ(page_->editor()->text(), text);
            EXPECT_TRUE(page_->editor()->isVisible());
        }
    };
    staysOpen();
    {
        const commaDecimalLocale_t comma;
        // The former default locale is saved and set back by hand, so later steps in the test run
        // under it again.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        staysOpen();
        QLocale::setDefault(before);
    }
    // None of the refused texts may have sent anything.
    EXPECT_TRUE(sentWords().empty());
    pressEnter(QStringLiteral("1.5004"));  // the same in microns: closes without a question
    EXPECT_EQ(page_->editedRow(), -1);
    EXPECT_FALSE(page_->editor()->isVisible());

    clickValueCell(row);
    // No closes the editor without sending, as the checks below show.
    boxes.expect(L"Change value of Trim Y initial from 1.5mm to 1.6mm?", MB_YESNO | MB_ICONQUESTION, IDNO);
    pressEnter(QStringLiteral("1.6"));
    EXPECT_EQ(page_->editedRow(), -1);
    EXPECT_TRUE(sentWords().empty());

    clickValueCell(row);
    boxes.expect(L"Change value of Trim Y initial from 1.5mm to 1.6mm?", MB_YESNO | MB_ICONQUESTION, IDYES);
    // The next click in the list commits too.
    page_->editor()->setText(QStringLiteral("1.6"));
    // A point outside any cell still ends the edit and commits the pending text after the
    // question.
    page_->onListClick(QPoint(-10, -10));
    EXPECT_EQ(sentValueOf(trimYWord), 1600000);
    EXPECT_EQ(word(trimYWord), 1600000);

    // After the comparison is rebuilt, the new value shows in column 1 and its cell takes a
    // background unlike the one beside it.
    page_->buildComparisonText();
    EXPECT_EQ(item(row)->text(1), QStringLiteral("1.6mm"));
    EXPECT_EQ(item(row)->background(1).color(), colorrefToColor(0x96f5f5));
    EXPECT_EQ(item(row)->background(2).color(), colorrefToColor(0xf0f0f0));
    EXPECT_EQ(page_->parameterRows()[static_cast<std::size_t>(row)],
              std::make_pair(std::wstring(L"Trim Y initial"), std::wstring(L"1.6mm")));
    // Every box queued in this test must have been shown.
    EXPECT_EQ(boxes.remaining(), 0u);
}

// Without a mouse: Tab reaches the list, the arrows choose a row, and F2 or
// Enter opens the same editor on its value; Enter in the editor asks the
// same question as after a click, and Esc leaves it with nothing sent. The
// keyboard stays in the list afterwards.
TEST_F(InstallationDlgWidget, KeyboardOpensTheEditorOnTheSelectedRow)
{
    page_->show();
    page_->activateWindow();
    // Keyboard focus only moves inside an active window, so the test waits for activation before
    // any key press.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page_.get()));
    refill(1119);
    const int row = rowOf(L"Trim Y initial");
    ASSERT_GT(row, 0);
    QTreeWidget* list = page_->list();
    QWidget* bios = dlgItem(page_.get(), 1011);  // "Install Bios...", just before the list
    bios->setFocus(Qt::TabFocusReason);
    // Button 1011 is the widget just before the list in the tab order, so one Tab must land on the
    // list.
    QTest::keyClick(bios, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);

    struct keys_t {
        const char* name;
        Qt::Key open;
        Qt::KeyboardModifiers modifiers;
        Qt::Key end;
        int answer;  // 0: no question
    };
    const keys_t rows[] = {
        {"F2, Esc", Qt::Key_F2, Qt::NoModifier, Qt::Key_Escape, 0},
        {"Enter, Esc", Qt::Key_Return, Qt::NoModifier, Qt::Key_Escape, 0},
        {"F2, Enter, No", Qt::Key_F2, Qt::NoModifier, Qt::Key_Return, IDNO},
        {"keypad Enter, Enter, Yes", Qt::Key_Enter, Qt::KeypadModifier, Qt::Key_Return, IDYES},
    };
    scriptedMessageBox_t boxes;
    for (const keys_t& keys : rows) {
        SCOPED_TRACE(keys.name);
        // Each round starts from row 0, so the Down presses below count from the top; row is above
        // 0, so at least one is pressed.
        list->setCurrentIndex(list->model()->index(0, 0));
        for (int down = 0; down < row; ++down)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, keys.open, keys.modifiers);
        ASSERT_EQ(page_->editedRow(), row);
        EXPECT_TRUE(page_->editor()->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), page_->editor());
        EXPECT_EQ(page_->editor()->text(), QStringLiteral("1.5mm"));
        QTest::keyClicks(page_->editor(), QStringLiteral("1.6"));
        // Only rounds that end with Enter expect a question; after Esc no box may appear.
        if (keys.answer != 0)
            boxes.expect(L"Change value of Trim Y initial from 1.5mm to 1.6mm?", MB_YESNO | MB_ICONQUESTION,
                         keys.answer);
        QTest::keyClick(page_->editor(), keys.end);
        EXPECT_EQ(boxes.remaining(), 0u);
        EXPECT_EQ(page_->editedRow(), -1);
        EXPECT_FALSE(page_->editor()->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), list);
        // Only the round answered Yes may send 1600000; the others must leave Trim Y unsent.
        EXPECT_EQ(sentValueOf(trimYWord), keys.answer == IDYES ? std::optional<std::int32_t>(1600000) : std::nullopt);
    }
}

// A damaged file, or one that is no parameters file, leaves the machine's
// memory and "MachineParameters.txt" as they were, sends nothing and says
// what was wrong and where. A whole file of another version is applied.
TEST_F(InstallationDlgWidget, UpdateAppliesOnlyAWholeCleanFileAndKeepsListedValues)
{
    // Only Trim Y is listed, so an update must keep its current value and change the unlisted
    // ones.
    ASSERT_TRUE(writeRawFile(device_->getOpenedParamsPath(), "51 Trim Y initial\r\n"));
    refill(1120);
    // Trim Y is set to 1700000 and saved, so the update below can show it kept this value rather
    // than the file's 2000000.
    device_->setParameterWord(trimYWord, 1700000);
    ASSERT_TRUE(device_->saveParametersFile());
    // A parameters file that changes a listed and an unlisted parameter.
    std::vector<std::int32_t> image(paramLayout::words);
    device_->getParameterMemory(image.data());
    image[trimYWord] = 2000000;
    image[startSpeedWord] = -4000;
    const std::wstring chosen = L"C:/chosen.TXT";
    ASSERT_TRUE(device_->writeParametersFile(chosen, image.data(), L""));
    const std::string good = *readRawFile(chosen);
    // These anchors pin the written layout, so the line numbers in the refusal cases point where
    // they are meant to.
    ASSERT_EQ(lineOf(good, 7).substr(0, 21), "Lines Starting Speed;");
    ASSERT_EQ(lineOf(good, 359), "-4000");  // "V1 (Iron End Speed)"
    ASSERT_EQ(lineOf(good, 392), "   5    2    2000         -1000       116           20        2       30       ON       ON");
    ASSERT_EQ(lineOf(good, 400), "Glue Parameters");
    ASSERT_EQ(lineOf(good, 403), " 0 1190000 20000000 507000 40000000 317000 , 110000000");

    struct refusal_t {
        const char* what;
        std::optional<std::string> bytes;  // none: no such file
        std::wstring box;
        bool whole = true;                 // else the end of the box's text
    };
    // Appended to each refusal box below, whole or as the end of the expected text.
    const std::wstring notSent = L"\nNothing was written or sent to the machine.";
    const refusal_t refusals[] = {
        {"value beyond 32 bits", withLine(good, 359, "4294967296"),
         L"Line 359: the value of \"V1 (Iron End Speed)\" is not a whole number that fits in 32 bits" + notSent},
        // The reader stops there, too early to find the rest.
        {"the first value damaged", withLine(good, 8, "abc"),
         L"Line 8: the value of \"Lines Starting Speed\" is not a whole number that fits in 32 bits" + notSent},
        {"cut 15 parameters before the end", linesUpTo(good, 339),
         L"Line 339: the file ends without the \"Tools Parameters\" section" + notSent},
        {"no value after the machine number's heading", withLine(good, 5, ""),
         L"Line 5: the value of \"QVR Machine ID\" is not a whole number that fits in 32 bits" + notSent},
        {"damaged tool row", withLine(good, 392, "   5    2    2000         -1000       116           20        2"),
         L"Line 392: tool row 5 cannot be read" + notSent},
        {"damaged third glue line", withLine(good, 403, " 0 1190000 20000000 5O7000 40000000 317000 , 110000000"),
         L"Line 403: the glue profile cannot be read" + notSent},
        {"glue heading without profiles", linesUpTo(good, 400),
         L"Line 400: no glue profile follows \"Glue Parameters\"" + notSent},
        {"tool speed beyond its field",
         withLine(good, 391, "   4    1    2000         -1000     70000           20        2       10       ON       ON"),
         L"Line 391: tool 4: the speed 70000 does not fit its field (-32768 to 32767)" + notSent},
        {"a log file", std::string("12:00 READY\r\n12:01 Building...\r\n"),
         L"\nToo many parameters are missings. This is not a parameters file.\n" + notSent, false},
        {"no file", std::nullopt, L"Cannot open file" + notSent},
    };
    scriptedMessageBox_t boxes;
    for (const refusal_t& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        // none.TXT is never written, so the update finds no file to open.
        const std::wstring path = refusal.bytes ? L"C:/refused.TXT" : L"C:/none.TXT";
        if (refusal.bytes) {
            ASSERT_TRUE(writeRawFile(path, *refusal.bytes));
        }
        // The settings file, the memory and the glue profile count are taken before each refusal
        // and compared after it, so nothing may be partly applied.
        const std::optional<std::string> before = readRawFile(device_->getParametersFilePath());
        std::vector<std::int32_t> memoryBefore(paramLayout::words);
        device_->getParameterMemory(memoryBefore.data());
        const std::size_t glueBefore = device_->getGlueProfiles().size();
        answerFileDialog(path);
        boxes.expect(expectedBox_t{refusal.box, !refusal.whole, std::nullopt, MB_OK | MB_ICONERROR, IDOK});
        page_->onUpdateMachineParameters();
        EXPECT_EQ(boxes.remaining(), 0u);
        // An empty queue shows that nothing was sent for a refused file.
        EXPECT_TRUE(device_->packets().empty());
        EXPECT_TRUE(readRawFile(device_->getParametersFilePath()) == before) << "the settings file changed";
        std::vector<std::int32_t> memory(paramLayout::words);
        device_->getParameterMemory(memory.data());
        EXPECT_TRUE(memory == memoryBefore) << "the memory changed";
        EXPECT_EQ(device_->getGlueProfiles().size(), glueBefore);
    }

    // Files of other versions: a parameter the file does not hold keeps its
    // current value, one this version does not know is passed over with its value.
    struct applied_t {
        const char* what;
        std::string bytes;
        bool holdsBoth;  // else neither of the two parameters
    };
    // The start speed must differ from the file's -4000, or the earlier-version case could not
    // tell a kept value from an applied one.
    const std::int32_t currentStartSpeed = word(startSpeedWord);
    ASSERT_NE(currentStartSpeed, -4000);
    // Iron End Speed is set away from the file's -4000 for the same reason.
    device_->setParameterWord(ironEndSpeedWord, -3900);
    const applied_t applied[] = {
        {"an earlier version's file without two parameters",
         withLine(withLine(withLine(withLine(good, 7, ""), 8, ""), 358, ""), 359, ""), false},
        {"a later version's file with a parameter this one does not know",
         withLine(good, 6, "\r\nLines Ending Speed;Ending speed of a later version;speed\r\n-3000\r\n"),
         true},
        {"the file as written", good, true},
    };
    for (const applied_t& file : applied) {
        SCOPED_TRACE(file.what);
        ASSERT_TRUE(writeRawFile(chosen, file.bytes));
        // Where the file holds both parameters they take its -4000; otherwise the values set above
        // must stay.
        const std::int32_t startSpeed = file.holdsBoth ? -4000 : currentStartSpeed;
        const std::int32_t ironEndSpeed = file.holdsBoth ? -4000 : -3900;
        // Sent packets are cleared, so sentValueOf sees only this update's writes.
        device_->clearSent();
        answerFileDialog(chosen);
        page_->onUpdateMachineParameters();
        // The dialog opens on Factory_Parameters.txt, in a path written with backslashes only.
        EXPECT_NE(lastRequest_.startPath.find(L"\\Factory_Parameters.txt"), std::wstring::npos);
        EXPECT_EQ(lastRequest_.startPath.find(L'/'), std::wstring::npos);
        // Trim Y stays 1700000 although the file holds 2000000, and that listed value is still
        // sent to the machine.
        EXPECT_EQ(word(trimYWord), 1700000);
        EXPECT_EQ(word(startSpeedWord), startSpeed);
        EXPECT_EQ(sentValueOf(trimYWord), 1700000);
        EXPECT_EQ(sentValueOf(startSpeedWord), startSpeed);
        EXPECT_EQ(word(ironEndSpeedWord), ironEndSpeed);
        EXPECT_EQ(sentValueOf(ironEndSpeedWord), ironEndSpeed);
        // Each applied file brings the same number of glue profiles, 21.
        EXPECT_EQ(device_->getGlueProfiles().size(), 21u);
    }
}

// The question runs its own event loop; what the program handles there may
// refill the list (notifications 104, 108, 151 free every row's handle),
// take the device away, or bring the link back to another machine. Yes then
// goes to the machine it was asked about, or the box says it was not sent.
TEST_F(InstallationDlgWidget, AnswerGivenWhileTheListOrDeviceChangedGoesOnlyToTheMachineAsked)
{
    page_->show();
    refill(1119);
    // Kept so each case can put the machine back under its own number before the next one.
    const std::uint32_t machine = device_->getMachineID();
    const int row = rowOf(L"Trim Y initial");
    ASSERT_GE(row, 0);
    struct case_t {
        const char* what;
        std::function<void()> meanwhile;
        bool sent;
    };
    const case_t cases[] = {
        {"a refill posted and handled",
         [this] {
             // The refill is queued and run inside the box's meanwhile step, so the list is
             // rebuilt while the question is still open; the answer still goes out because the
             // machine did not change.
             QMetaObject::invokeMethod(page_.get(), [this] { page_->fillParameterList(); }, Qt::QueuedConnection);
             QCoreApplication::processEvents();
         },
         true},
        {"the device gone", [] { setCurrentClientDevice(nullptr); }, false},
        {"another machine on the link, the list refilled",
         [this, machine] {
             // The same device now answers for another machine, and the list is filled anew for
             // it.
             device_->setMachineNumber(machine + 1);
             page_->fillParameterList();
         },
         false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        device_->clearSent();
        scriptedMessageBox_t boxes;
        clickValueCell(row);
        boxes.expect(expectedBox_t{L"Change value of Trim Y initial from 1.5mm to 1.6mm?", false, std::nullopt,
                                   MB_YESNO | MB_ICONQUESTION, IDYES, c.meanwhile});
        // Where the change must not go out, a second box reports that it was not sent.
        if (!c.sent)
            boxes.expect(L"The link to the machine was lost. The change was not sent.", MB_OK | MB_ICONERROR, IDOK);
        pressEnter(QStringLiteral("1.6"));
        EXPECT_EQ(boxes.remaining(), 0u);
        // The device and machine number are put back before the checks, so memory and sent packets
        // are read from the machine that was asked.
        setCurrentClientDevice(device_.get());
        device_->setMachineNumber(machine);
        const std::vector<sentWord_t> sent = c.sent ? std::vector<sentWord_t>{{trimYWord, 1600000}} : std::vector<sentWord_t>{};
        EXPECT_EQ(sentWords(), sent);
        EXPECT_EQ(word(trimYWord), c.sent ? 1600000 : 1500000);
        EXPECT_EQ(page_->editedRow(), -1);
        EXPECT_FALSE(page_->editor()->isVisible());
        // Trim Y is reset to 1500000 and the list refilled, so each case opens on the same 1.5mm
        // question.
        device_->setParameterWord(trimYWord, 1500000);
        refill(1119);
    }

    // Restore and update asked about one machine go to no other.
    ASSERT_TRUE(device_->writeParametersFile(L"C:/update.TXT", nullptr, L""));
    // 1600000 is the value that must survive, since neither action below may change memory.
    device_->setParameterWord(trimYWord, 1600000);
    struct action_t {
        const char* name;
        void (installationDlg_t::*handler)();
    };
    for (const action_t& action : {action_t{"restore", &installationDlg_t::onRestoreFactory},
                                   action_t{"update", &installationDlg_t::onUpdateMachineParameters}}) {
        SCOPED_TRACE(action.name);
        device_->clearSent();
        scriptedMessageBox_t boxes;
        const auto otherMachine = [&] { device_->setMachineNumber(machine + 1); };
        // For restore the machine changes while its question is open; for update it changes while
        // the file dialog is answered.
        if (action.handler == &installationDlg_t::onRestoreFactory)
            boxes.expect(expectedBox_t{L"This operation will restore the values of the listed parameters. ARE YOU SURE?",
                                       false, std::nullopt, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDYES,
                                       otherMachine});
        else
            setFileDialogHook([&](const fileDialogRequest_t&) -> std::optional<std::wstring> {
                otherMachine();
                return L"C:/update.TXT";
            });
        boxes.expect(L"The link to the machine was lost. The change was not sent.", MB_OK | MB_ICONERROR, IDOK);
        (page_.get()->*action.handler)();
        EXPECT_EQ(boxes.remaining(), 0u);
        EXPECT_TRUE(device_->packets().empty());
        // Memory keeps 1600000: nothing reached the machine.
        EXPECT_EQ(word(trimYWord), 1600000);
        device_->setMachineNumber(machine);
    }
}

TEST_F(InstallationDlgWidget, RestoreWritesFactoryValuesAsStored)
{
    ASSERT_TRUE(writeRawFile(device_->getOpenedParamsPath(), "51 Trim Y initial\r\n64 X Step Size\r\n"));
    refill(1120);
    // The row count is checked before the values, so the restore below works on the two listed
    // parameters.
    ASSERT_EQ(page_->rowCount(), 3);
    // The step size shows in millimetres but reads typed text as nanometres;
    // its factory value must reach the machine as it is stored.
    const std::int32_t factoryStep = word(paramLayout::factoryBlockWord + xStepSizeWord);
    // The step size is moved 8 away from its factory value, while Trim Y already equals its
    // factory copy, so only the step size has anything to restore.
    device_->setParameterWord(xStepSizeWord, factoryStep + 8);
    const std::int32_t trimY = word(trimYWord);
    ASSERT_EQ(trimY, word(paramLayout::factoryBlockWord + trimYWord));

    scriptedMessageBox_t boxes;
    const std::wstring question =
        L"This operation will restore the values of the listed parameters. ARE YOU SURE?";
    boxes.expect(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO);
    page_->onRestoreFactory();
    // No leaves everything as it is.
    EXPECT_TRUE(sentWords().empty());

    boxes.expect(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDYES);
    page_->onRestoreFactory();
    // Trim Y matches its factory copy, so it is not written again; only the step size goes out, as
    // the number stored.
    EXPECT_EQ(sentWords(), (std::vector<sentWord_t>{{xStepSizeWord, factoryStep}}));
    EXPECT_EQ(word(xStepSizeWord), factoryStep);
}

TEST_F(InstallationDlgWidget, SaveThatFailsSaysSo)
{
    {
        scriptedMessageBox_t boxes;
        ASSERT_TRUE(writeRawFile(L"C:/afile", "x"));
        // The path's folder is an existing file, so writing there must fail.
        answerFileDialog(L"C:/afile/parameters.TXT");  // a folder that is a file
        boxes.expectContaining(L"", MB_OK | MB_ICONERROR, IDOK);
        page_->onSaveParameters();
        EXPECT_EQ(boxes.remaining(), 0u);
        // The dialog is asked for a TXT suffix and a prompt before overwriting.
        EXPECT_EQ(lastRequest_.defaultSuffix, L"TXT");
        EXPECT_TRUE(lastRequest_.overwritePrompt);
    }
    // A backup with the read-only attribute stays as it is, and says why.
    ASSERT_TRUE(writeRawFile(L"C:/backup.TXT", "kept\r\n"));
    const std::string backup = linuxPathOf(L"C:/backup.TXT");
    // Mode 0444 makes the backup read-only; the save must report the denial, leave the text
    // "kept", and leave the mode as it was.
    ASSERT_EQ(::chmod(backup.c_str(), 0444), 0);
    scriptedMessageBox_t boxes;
    answerFileDialog(L"C:/backup.TXT");
    boxes.expect(L"Access is denied.\r\n", MB_OK | MB_ICONERROR, IDOK);
    page_->onSaveParameters();
    EXPECT_EQ(readRawFile(L"C:/backup.TXT").value_or(""), "kept\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(InstallationDlgWidget, StartsTheUpdaterAndInitialisesTheMachine)
{
    std::vector<std::wstring> starts;
    // Every command line is recorded and the start reported as successful, so no program is really
    // run.
    setLauncherHook([&starts](const std::wstring& commandLine) {
        starts.push_back(commandLine);
        return true;
    });
    page_->onInstallFirmware();
    // Exactly one program is started: the one in the slicer folder, with no arguments.
    EXPECT_EQ(starts, std::vector<std::wstring>{buildCommandLine(getSlicerFolder() + L"/Pevrale.exe", L"")});

    device_->setMachineState(7);
    page_->onInitializeMachine();
    const std::vector<int> codes = device_->codes();
    // Only that code 138 was sent at some point is checked, not its place or how often.
    EXPECT_NE(std::find(codes.begin(), codes.end(), 138), codes.end());
}

TEST_F(InstallationDlgWidget, PrintParametersPrintsTheListedRowsAfterOk)
{
    ASSERT_TRUE(writeRawFile(device_->getOpenedParamsPath(), "51 Trim Y initial\r\n"));
    refill(1120);
    const auto rows = page_->parameterRows();
    ASSERT_FALSE(rows.empty());
    bool answer = false;
    // The hook stands in for the print dialog; its answer decides whether anything is printed.
    setPrintDialogHook([&answer](QPrinter&, QWidget*) { return answer; });
    auto* button = qobject_cast<QPushButton*>(dlgItem(page_.get(), 1123));
    ASSERT_NE(button, nullptr);
    button->click();
    // With the dialog refused nothing is printed.
    EXPECT_TRUE(printedPdfs().empty());

    answer = true;
    button->click();
    setPrintDialogHook({});
    const std::vector<std::string> pdfs = printedPdfs();
    ASSERT_EQ(pdfs.size(), 1u);
    const std::vector<std::string> lines = textLines(pdfText(pdfs[0]));
    ASSERT_GE(lines.size(), 2u);
    // The first line must begin with the heading text, and the second is the first listed row as
    // "name = value".
    EXPECT_EQ(lines[0].rfind("Parameters List For Machine #", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], wstrToStr(rows[0].first + L" = " + rows[0].second));
}
