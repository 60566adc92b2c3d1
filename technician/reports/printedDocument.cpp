#include "technician/reports/printedDocument.h"

#include "machine/messageBox.h"
#include "machine/systemInfo.h"
#include "machine/wstr.h"
#include "platform/lastError.h"
#include "platform/qt/printJob.h"
#include "platform/qt/printPainter.h"
#include "technician/reports/pageDrawing.h"

void printOnePage(printJob_t& job, const std::function<printedPage_t(printPainter_t&)>& layout)
{
    printPainter_t painter(job);
    if (!painter.active()) {
        tellPrintFailure(job);
        return;
    }
    drawPrintedPage(painter, layout(painter));
    if (!painter.end())
        tellPrintFailure(job);
}

void tellPrintFailure(const printJob_t& job)
{
    if (job.fileError() == 0)
        return;
    setLastError(job.fileError());
    messageBox(wstr_t() << L"Cannot print " << job.documentName() << L".\r\nError: " << lastErrorText(),
               MB_OK | MB_ICONERROR);
}
