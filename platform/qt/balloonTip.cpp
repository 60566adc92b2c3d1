#include "platform/qt/balloonTip.h"

#include <QToolTip>
#include <QWidget>

namespace {

struct shown_t {
    balloonTip_t tip;
    QString markup;
};
std::optional<shown_t> lastShown;

QString markupOf(const balloonTip_t& tip)
{
    return QStringLiteral("<b>") + QString::fromStdWString(tip.title).toHtmlEscaped() + QStringLiteral("</b><br>") +
           QString::fromStdWString(tip.text).toHtmlEscaped();
}

}  // namespace

void showBalloonTip(QWidget* control, const std::wstring& title, const std::wstring& text)
{
    if (control == nullptr)
        return;
    shown_t shown{balloonTip_t{title, text}, QString()};
    shown.markup = markupOf(shown.tip);
    // Under the control, pointing at its text.
    QToolTip::showText(control->mapToGlobal(QPoint(control->width() / 4, control->height())), shown.markup, control);
    lastShown = shown;
}

std::optional<balloonTip_t> shownBalloonTip()
{
    // The tip may have gone, or another control's tip may stand in its place.
    if (!lastShown || !QToolTip::isVisible() || QToolTip::text() != lastShown->markup)
        return std::nullopt;
    return lastShown->tip;
}
