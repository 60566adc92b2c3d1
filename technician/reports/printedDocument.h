// Prints a one-page report on a print job and tells the user when its PDF
// file could not be made or written. A printer that cannot be reached stays
// silent, as it always has.
#pragma once
#include "technician/reports/printedPage.h"

#include <functional>

class printJob_t;
class printPainter_t;

// Lays the page out on the job's painter (the layout may set the fonts it
// measures with), draws it and ends the document.
void printOnePage(printJob_t& job, const std::function<printedPage_t(printPainter_t&)>& layout);
// The box "Cannot print <document>." with the system's error text, when the
// job's file failed; nothing otherwise.
void tellPrintFailure(const printJob_t& job);
