// What a screen reader announces on a page: a value label is empty in its
// template and would otherwise be announced with the title of the group
// around it (or with nothing), and a group inside another group with the
// outer group's title.
#pragma once

class QWidget;

// Names every group box of the page after its own title, and every value
// label (a label with an id, empty in its template, right after its
// caption) after its caption; such a label's shown value is its accessible
// description. Texts on screen do not change.
void nameValuesAfterCaptions(QWidget* page);
