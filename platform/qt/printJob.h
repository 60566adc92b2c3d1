// One printed document, aimed where platform.conf's [printer] says: the
// named printer, or a new PDF file in the PDF folder (see
// platform/printerSetting.h). A named printer that cannot be reached makes
// the job unusable, and printing then does nothing and says nothing.
//
// The PDF file is made only when the document starts: the print dialog
// offers a name that no file has yet, so it has nothing to ask about
// overwriting, and a cancelled dialog leaves nothing behind. The document is
// drawn into memory and written out when it ends, whole or not at all: a
// file that could not be written (the disk full, a size limit, a folder that
// refuses it) leaves nothing behind, and the job tells why.
#pragma once
#include "platform/winConstants.h"

#include <QBuffer>
#include <QPrinter>
#include <ctime>
#include <memory>
#include <string>

class QPagedPaintDevice;
class QPdfWriter;
class QWidget;

class printJob_t {
public:
    explicit printJob_t(const std::wstring& documentName);
    // A PDF file reserved for this document that never received it (the
    // painter failed, or the document was not finished) is removed.
    ~printJob_t();
    printJob_t(const printJob_t&) = delete;
    printJob_t& operator=(const printJob_t&) = delete;

    const std::wstring& documentName() const { return documentName_; }

    // The print dialog (through its hook); false on Cancel or when the job
    // is not ready.
    bool askUser(QWidget* parent);
    // Where to draw the document: the printer, or for a PDF file a PDF
    // writer into memory, the file now reserved under the name offered, or
    // the next free one when another document took it meanwhile (a file the
    // user chose in the dialog stays as chosen). Nothing when the job is not
    // ready or no file can be made.
    QPagedPaintDevice* startDocument();
    // Once the drawing has ended: a PDF document goes to its file whole; a
    // file that could not be written is removed. False when it failed.
    bool finishDocument();
    // Why the document's PDF file could not be made or written (a system
    // error code), or 0. A printer that cannot be reached is not a file
    // error: that job fails without one.
    DWORD fileError() const { return fileError_; }

private:
    bool printsToFile() const;
    void failFile(int err);

    std::unique_ptr<QPrinter> printer_;
    std::wstring documentName_;
    std::wstring pdfFolder_;
    std::time_t when_ = 0;
    std::string offeredPdf_;   // Linux path; empty when printing to a printer
    std::string reservedPdf_;  // Linux path, once the document started
    std::string targetPdf_;    // Linux path the document goes to
    QBuffer pdfBytes_;
    std::unique_ptr<QPdfWriter> pdfWriter_;
    bool ready_ = false;
    bool written_ = false;
    DWORD fileError_ = 0;
};
