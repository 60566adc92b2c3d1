/*
 * Prints a text file. It reads the file through the codec, lays its text out in a 10-point
 * fixed-pitch document and prints that to the paged device of a print job named after the file. On
 * failure it leaves a text for the caller to show.
 */
#include "standins/notepad/textPrint.h"

#include "machine/fileUtils.h"
#include "platform/lastError.h"
#include "platform/qt/printJob.h"
#include "standins/notepad/notepadBox.h"
#include "standins/notepad/textFile.h"

#include <QFontDatabase>
#include <QTextDocument>

bool printTextFile(const std::wstring& path, std::wstring& failure)
{
    const std::optional<decodedText_t> loaded = readTextFile(path);
    if (!loaded) {
        failure = withErrorText(L"Cannot open " + path + L".", getLastError());
        return false;
    }
    const std::wstring name = getFileName(path);
    printJob_t job(name);
    QPagedPaintDevice* device = job.startDocument();
    // Without a device the job did not start, and the document is never laid out.
    bool printed = device != nullptr;
    if (printed) {
        QTextDocument document;
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(10);
        document.setDefaultFont(font);
        document.setPlainText(QString::fromStdWString(loaded->text));
        // The document paginates and numbers the pages; its text stays text.
        document.print(device);
        // The result is whether the job finished, not just whether it started.
        printed = job.finishDocument();
    }
    // A failed start and a failed finish both report the job's file error, which adds no error
    // text when it is 0.
    if (!printed)
        failure = withErrorText(L"Cannot print " + name + L".", job.fileError());
    return printed;
}
