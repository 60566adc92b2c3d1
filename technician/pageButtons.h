// The buttons of a page inside the main dialog are never its default
// button: Enter pressed elsewhere on the page (after typing, on a tab, on a
// check box) must not start a machine action. A button presses on Enter
// only while it has the focus, as on Space.
#pragma once

class QWidget;

// Applies that to every push button of the page and of the pages it holds,
// as the page is placed in the main dialog; no button is then drawn as the
// default either.
void makePageButtonsPlain(QWidget* page);
