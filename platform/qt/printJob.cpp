/*
 * Sends one document to the named printer or to a new PDF file, as the constructor decides from
 * printerSetting. The calls go in order: askUser, then startDocument, drawing on the device it
 * returns, then finishDocument. For a PDF, startDocument reserves the file and draws into the
 * in-memory pdfBytes_, and finishDocument writes the bytes with replaceFileAtomically. Each file
 * failure stores a system code in fileError_.
 */
#include "platform/qt/printJob.h"

#include "platform/lastError.h"
#include "platform/posixFile.h"
#include "platform/printerSetting.h"
#include "platform/qt/printDialogHook.h"

#include <QPdfWriter>
#include <QPrinterInfo>
#include <cerrno>
#include <unistd.h>

printJob_t::printJob_t(const std::wstring& documentName)
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)), documentName_(documentName),
      when_(std::time(nullptr))
{
    printer_->setDocName(QString::fromStdWString(documentName));
    const printerSetting_t setting = printerSetting();
    if (!setting.printerName.empty()) {
        const QString name = QString::fromStdWString(setting.printerName);
        // An unknown printer name leaves ready_ false and fileError_ 0, so every later step does
        // nothing.
        if (QPrinterInfo::printerInfo(name).isNull())
            return;
        printer_->setPrinterName(name);
        ready_ = printer_->isValid();
        return;
    }
    // Cleared so that a failure that sets no errno reaches failFile as 0 and becomes
    // ERROR_PATH_NOT_FOUND.
    errno = 0;
    const std::optional<std::string> path = freePdfFile(setting.pdfFolder, documentName, when_);
    if (!path) {
        failFile(errno);
        return;
    }
    pdfFolder_ = setting.pdfFolder;
    offeredPdf_ = *path;
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromStdString(offeredPdf_));
    ready_ = true;
}

printJob_t::~printJob_t()
{
    pdfWriter_.reset();
    printer_.reset();
    // Only a reservation that never received the document is removed; a written file stays.
    if (!reservedPdf_.empty() && !written_)
        ::unlink(reservedPdf_.c_str());
}

bool printJob_t::printsToFile() const
{
    // Asked anew on each call, because the dialog may switch the printer to a file or back.
    return printer_->outputFormat() == QPrinter::PdfFormat && !printer_->outputFileName().isEmpty();
}

void printJob_t::failFile(int err)
{
    // A failure that left no errno (a path the prefix cannot map) is still
    // a file that could not be made.
    fileError_ = err != 0 ? errnoToSystemError(err) : static_cast<DWORD>(ERROR_PATH_NOT_FOUND);
}

bool printJob_t::askUser(QWidget* parent)
{
    return ready_ && runPrintDialog(*printer_, parent);
}

QPagedPaintDevice* printJob_t::startDocument()
{
    if (!ready_)
        return nullptr;
    if (!printsToFile())
        return printer_.get();
    // Later calls get the same writer, with no second reservation.
    if (pdfWriter_)
        return pdfWriter_.get();
    targetPdf_ = printer_->outputFileName().toStdString();
    // A file is reserved only when the user kept the offered name; a name chosen in the dialog is
    // written as chosen.
    if (!offeredPdf_.empty() && reservedPdf_.empty() && targetPdf_ == offeredPdf_) {
        errno = 0;
        const std::optional<std::string> path = reservePdfFile(pdfFolder_, documentName_, when_);
        if (!path) {
            failFile(errno);
            return nullptr;
        }
        reservedPdf_ = *path;
        targetPdf_ = *path;
        printer_->setOutputFileName(QString::fromStdString(reservedPdf_));
    }
    // The same engine the printer would write the file with, on the page
    // the printer (and its dialog) chose.
    pdfBytes_.setData(QByteArray());
    if (!pdfBytes_.open(QIODevice::WriteOnly)) {
        failFile(ENOMEM);
        return nullptr;
    }
    pdfWriter_ = std::make_unique<QPdfWriter>(&pdfBytes_);
    pdfWriter_->setResolution(printer_->resolution());
    pdfWriter_->setPageLayout(printer_->pageLayout());
    pdfWriter_->setPdfVersion(printer_->pdfVersion());
    pdfWriter_->setTitle(printer_->docName());
    pdfWriter_->setCreator(printer_->creator());
    return pdfWriter_.get();
}

bool printJob_t::finishDocument()
{
    // Without a writer, only a ready printer job succeeds; a PDF job whose document never started
    // fails.
    if (!pdfWriter_)
        return ready_ && !printsToFile();
    if (written_)
        return true;
    // Destroying the writer finishes the PDF into pdfBytes_, so the bytes are complete before they
    // are read.
    pdfWriter_.reset();
    pdfBytes_.close();
    const QByteArray& bytes = pdfBytes_.data();
    if (bytes.isEmpty()) {
        failFile(EIO);
        return false;
    }
    const std::string document(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // When the write fails, the reserved file is removed. A file the user chose keeps its old
    // contents, because replaceFileAtomically leaves the target untouched on failure.
    if (!replaceFileAtomically(targetPdf_, document)) {
        failFile(errno);
        // Nothing of it stays: the reservation goes with the document.
        if (!reservedPdf_.empty())
            ::unlink(reservedPdf_.c_str());
        reservedPdf_.clear();
        return false;
    }
    written_ = true;
    return true;
}
