// The printed reports as they come out: PDF files in the prefix's PDF
// folder, read back with pdftotext.
#include "machine/errorHistory.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "platform/printerSetting.h"
#include "platform/process.h"
#include "platform/qt/printDialogHook.h"
#include "platform/qt/printJob.h"
#include "platform/qt/printPainter.h"
#include "platform/windowTable.h"
#include "technician/mainDlg.h"
#include "technician/printErrorsFlag.h"
#include "technician/reports/parameterListReport.h"
#include "technician/tovrikApp.h"
#include "tests/support/closedPort.h"
#include "tests/support/printedPdf.h"
#include "tests/support/scriptedMessageBox.h"
#include "tests/support/tempPrefix.h"
#include "tests/support/writeLimit.h"
#include "tests/technician/technicianTestDevices.h"

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

// Reads back the one PDF printed. With none or several it records a failure and returns no lines,
// so the caller's size assertion stops the test before any index is used.
std::vector<std::string> linesOfTheOnlyPdf()
{
    const std::vector<std::string> pdfs = printedPdfs();
    EXPECT_EQ(pdfs.size(), 1u);
    return pdfs.size() == 1 ? textLines(pdfText(pdfs[0])) : std::vector<std::string>{};
}

class PrintedReportsWidget : public prefixTest {
protected:
    // The hook captures the test's locals by reference, and clearing it keeps it from being called
    // after they are gone.
    void TearDown() override { setPrintDialogHook({}); }
};

// Every file in the PDF folder, whatever its name.
std::set<std::string> filesInThePrintFolder()
{
    // The error_code form of directory_iterator gives an empty set for a missing folder instead of
    // throwing, and an unresolvable folder gives an empty set too. Every name is taken, so a
    // partly written file of any name shows up.
    std::set<std::string> files;
    const std::optional<std::string> folder = resolvePath(printerSetting().pdfFolder);
    std::error_code error;
    if (folder)
        for (const auto& entry : std::filesystem::directory_iterator(*folder, error))
            files.insert(entry.path().filename().string());
    return files;
}

constexpr const wchar_t* parametersNotWritten =
    L"Cannot print Parameters List.\r\nError: The file size exceeds the limit allowed and cannot be saved.\r\n";

struct dialogCase_t {
    const char* what;
    const wchar_t* printerName;  // empty: the PDF folder
    bool answer;                 // the print dialog's
    bool printed;
    long writeLimit = -1;       // bytes a file may hold; -1 no limit
    const wchar_t* box = nullptr;  // the one box shown
};

TEST_F(PrintedReportsWidget, ParameterListIsPrintedOnlyAfterOkOnAPrinterThatIsThere)
{
    const std::vector<std::pair<std::wstring, std::wstring>> rows = {
        {L"DZ Sensor-To-Iron", L"-2.100 mm"}, {L"Trim Y initial", L"1.500 mm"}, {L"Tool 9 DZ", L"0.250 mm"}};
    // Only an empty printer name prints to the PDF folder and shows the dialog. A named printer
    // that does not exist gets neither a dialog nor a file. Both write limits make the write fail
    // with one error box and must leave the folder as it was.
    const dialogCase_t cases[] = {{"OK", L"", true, true},
                                  {"Cancel", L"", false, false},
                                  {"no such printer", L"No Such Printer 4711", true, false},
                                  {"a partial write", L"", true, false, 8192, parametersNotWritten},
                                  {"0 bytes free", L"", true, false, 0, parametersNotWritten}};
    for (const dialogCase_t& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(setConfigValue(L"printer", L"name", c.printerName));
        int asked = 0;
        // The hook takes the print dialog's place: it counts its calls and answers OK or Cancel as
        // the case says.
        setPrintDialogHook([&](QPrinter&, QWidget*) {
            ++asked;
            return c.answer;
        });
        scriptedMessageBox_t boxes;
        if (c.box != nullptr)
            boxes.expect(c.box, MB_OK | MB_ICONERROR, IDOK);
        const std::set<std::string> before = filesInThePrintFolder();
        {
            // The limit covers only the print call. active() is checked so that a limit that could
            // not be set shows as a failure, instead of the case passing as if the write had been
            // limited.
            const writeLimit_t limit(c.writeLimit);
            EXPECT_EQ(limit.active(), c.writeLimit >= 0);
            // 12 is the machine number printed in the header.
            printParameterList(nullptr, 12, rows);
        }
        // The dialog is asked once when printing to the PDF folder and never for a named printer.
        EXPECT_EQ(asked, *c.printerName == L'\0' ? 1 : 0);
        EXPECT_EQ(boxes.shown().size(), c.box != nullptr ? 1u : 0u);
        if (!c.printed) {
            EXPECT_TRUE(printedPdfs().empty());
            // The whole folder is compared, not only printedPdfs, so a partial file under any name
            // counts.
            EXPECT_EQ(filesInThePrintFolder(), before) << "a file was left behind";
            continue;
        }
        const std::vector<std::string> lines = linesOfTheOnlyPdf();
        // Six lines for three rows: the header, one "name = value" line per row, the software
        // version and the print date.
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], "Parameters List For Machine #12");
        EXPECT_EQ(lines[1], "DZ Sensor-To-Iron = -2.100 mm");
        EXPECT_EQ(lines[2], "Trim Y initial = 1.500 mm");
        EXPECT_EQ(lines[3], "Tool 9 DZ = 0.250 mm");
        EXPECT_EQ(lines[4], "Software Version 2.0");
        EXPECT_EQ(lines[5].rfind("Date of print: ", 0), 0u) << lines[5];
        EXPECT_NE(printedPdfs()[0].find("/Parameters List 2"), std::string::npos);
        // Larger than the partial write's limit: that row cuts a document.
        EXPECT_GT(std::filesystem::file_size(printedPdfs()[0]), 8192u);
        // Removing the PDF lets the next case expect exactly one again.
        std::remove(printedPdfs()[0].c_str());
    }
}

// A device whose status and error record the test writes.
class reportDev_t : public testClientDev_t {
public:
    using testClientDev_t::testClientDev_t;
    // Writes under the device's lock, as the setters in technicianTestDevices.h do. It sets the
    // machine number, the flags as a little-endian word at byte 12, and the error number at byte
    // 48.
    void setStatus(std::uint32_t machine, std::uint32_t flags, int error)
    {
        lockGuard_t guard(getLock());
        status.setMachineID(machine);
        le::putU32(&status.bytes[12], flags);
        status.bytes[48] = static_cast<std::uint8_t>(error);
    }
};

class ErrorReportWidget : public prefixTest {
protected:
    void SetUp() override
    {
        // The launcher hook reports success without launching anything.
        setLauncherHook([](const std::wstring&) { return true; });
        // The factory is set before the dialog is built, so the dialog's device is a reportDev_t.
        // device() relies on that in its static_cast.
        mainDlg_t::setDeviceFactory(
            [](sharedLock_t& lock) -> qvrClientDev_t* { return new reportDev_t(HWND(0), lock); });
        dialog_ = std::make_unique<mainDlg_t>(false);
        // A closed port means no server answers. The record reaches the dialog only through
        // setErrorHistory and notify.
        dialog_->setServer(L"", closedPort());
        tovrikApp().setMainDialog(dialog_.get());
        dialog_->onInitDialog();
    }
    void TearDown() override
    {
        // The dialog is destroyed first, while the factory and hooks it was built with are still
        // in place.
        dialog_.reset();
        mainDlg_t::setDeviceFactory({});
        setLauncherHook({});
        setPrintErrorsAutomatically(false);
    }

    reportDev_t& device() { return *static_cast<reportDev_t*>(dialog_->device()); }

    void notify(int code)
    {
        // Posts the notification with the device as its sender, then handles pending events at
        // once, so the dialog has acted on it when notify returns.
        ASSERT_TRUE(postMessage(dialog_->hwnd(), basicComm_t::notifyMessageNumber, static_cast<WPARAM>(code),
                                reinterpret_cast<LPARAM>(static_cast<basicComm_t*>(dialog_->device()))));
        QCoreApplication::processEvents();
    }

    // A status without an error, one that shows the error, then the
    // record of the server's reply.
    void errorArrives(bool automatic, std::uint32_t flags, int error, int messageCode, const std::wstring& description)
    {
        setPrintErrorsAutomatically(automatic);
        // Machine 7 appears in the report's header. Bracket and 42 come back as the Model Name and
        // Layer # lines.
        device().setStatus(7, flags, 0);
        notify(111);
        device().setStatus(7, flags, error);
        notify(111);
        errorHistory_t record;
        record.messageCode = messageCode;
        record.description = description;
        record.text2 = L"Bracket";
        record.layerNumber = 42;
        device().setErrorHistory(record);
        notify(138);
    }

    std::unique_ptr<mainDlg_t> dialog_;
};

// The same bit the simulated printer sets in its status flags while a model is building.
constexpr std::uint32_t building = 0x200;

TEST_F(ErrorReportWidget, PrintsNothingUnlessAskedForAKnownErrorWhileBuilding)
{
    // Each case breaks one condition of a printing case. Automatic printing is off, or the flags
    // are 0x1ff (every bit below building set, building clear), or the error is 0, or the message
    // is 89, or the record's code 21 differs from the shown error 22.
    const struct {
        const char* what;
        bool automatic;
        std::uint32_t flags;
        int error;
        int messageCode;
    } cases[] = {{"automatic printing off", false, building, 21, 21},
                 {"not building", true, 0x1ff, 21, 21},
                 {"no machine error", true, building, 0, 21},
                 {"unknown message", true, building, 89, 89},
                 {"the record of another error", true, building, 22, 21}};
    // errorArrives starts every case with an error-free status, so a case does not inherit the
    // previous case's error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        errorArrives(c.automatic, c.flags, c.error, c.messageCode, L"Head did not reach its sensor");
        EXPECT_TRUE(printedPdfs().empty());
    }
}

TEST_F(ErrorReportWidget, PrintsTheReportWithALongWordOnItsOwnLine)
{
    // A word just wider than 0.8 W in the report's font, measured as the
    // report measures it (the measuring page is thrown away).
    std::wstring word;
    {
        printJob_t job(L"measure");
        printPainter_t painter(job);
        ASSERT_TRUE(painter.active());
        painter.setFont(painter.height() / 32, 400);
        // Grows the word while the word plus one more zero and a space still fits in 0.8 of the
        // page width. One zero is then added, and the assertion keeps the word under 0.9 of the
        // width so it fits a line on its own.
        while (painter.textWidth(word + L"0 ") <= 8 * painter.width() / 10)
            word += L"0";
        word += L"0";
        ASSERT_LT(painter.textWidth(word), 9 * painter.width() / 10);
        painter.end();
    }
    // The measuring job writes a PDF too. Removing it leaves linesOfTheOnlyPdf only the report to
    // find.
    for (const std::string& pdf : printedPdfs())
        std::remove(pdf.c_str());

    errorArrives(true, building, 21, 21, word);
    const std::vector<std::string> lines = linesOfTheOnlyPdf();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Error Report For Machine #7");
    EXPECT_EQ(lines[1], "XY HOME ERROR");
    EXPECT_EQ(lines[2].rfind("Date / Time: ", 0), 0u) << lines[2];
    // Narrowing one character at a time is exact here, since the word holds only '0'.
    EXPECT_EQ(lines[3], std::string(word.begin(), word.end()));
    EXPECT_EQ(lines[4], "Model Name: Bracket");
    EXPECT_EQ(lines[5], "Layer #: 42");
    EXPECT_NE(printedPdfs()[0].find("/Tovrik Error Details 2"), std::string::npos);
}

TEST_F(ErrorReportWidget, AReportThatCannotBeWrittenIsSaidAndLeavesNoFile)
{
    scriptedMessageBox_t boxes;
    boxes.expect(L"Cannot print Tovrik Error Details.\r\nError: The file size exceeds the limit allowed and cannot be "
                 L"saved.\r\n",
                 MB_OK | MB_ICONERROR, IDOK);
    const std::set<std::string> before = filesInThePrintFolder();
    {
        // A limit of 0 bytes makes the report's write fail.
        const writeLimit_t diskFull(0);
        ASSERT_TRUE(diskFull.active());
        errorArrives(true, building, 21, 21, L"Head did not reach its sensor");
    }
    EXPECT_EQ(boxes.shown().size(), 1u);
    // Nothing is left in the folder, under any name.
    EXPECT_EQ(filesInThePrintFolder(), before);
}

}  // namespace
