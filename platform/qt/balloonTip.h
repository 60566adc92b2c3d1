// The balloon the system shows beside a control to tell why it did not
// take what was typed: a bold title over a short text, pointing at the
// control, gone at the next click or after a few seconds.
#pragma once
#include <optional>
#include <string>

class QWidget;

void showBalloonTip(QWidget* control, const std::wstring& title, const std::wstring& text);

struct balloonTip_t {
    std::wstring title;
    std::wstring text;
};
// The balloon on the screen now, if any (what the technician sees).
std::optional<balloonTip_t> shownBalloonTip();
