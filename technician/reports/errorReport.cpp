#include "technician/reports/errorReport.h"

#include "platform/qt/printJob.h"
#include "platform/qt/printPainter.h"
#include "technician/reports/pageDrawing.h"
#include "technician/reports/printedDocument.h"

void printErrorDetails(errorReportTexts_t texts)
{
    texts.dateTime = printDateTime();
    printJob_t job(L"Tovrik Error Details");
    printOnePage(job, [&texts](printPainter_t& painter) {
        // The wrap measures in the report's one font, so it is set first.
        painter.setFont(painter.height() / 32, 400);
        return layoutErrorReport(painter.width(), painter.height(), texts,
                                 [&painter](const std::wstring& text) { return painter.textWidth(text); });
    });
}
