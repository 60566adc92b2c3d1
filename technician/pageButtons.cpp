#include "technician/pageButtons.h"

#include "technician/holdsFocus.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// Enter on the button that has the focus presses it. Without its automatic
// default a push button lets Enter go on to its dialog, which would do what
// Enter does on the page instead.
class enterPressesFocusedButton_t : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!enter || modifiers != Qt::NoModifier || button == nullptr || !holdsFocus(button))
            return false;
        if (button->isEnabled() && !key->isAutoRepeat())
            button->click();
        return true;
    }
};

}  // namespace

void makePageButtonsPlain(QWidget* page)
{
    if (page == nullptr)
        return;
    auto* filter = new enterPressesFocusedButton_t(page);
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        // A window of its own (a dialog made with the page as its parent)
        // keeps its default button.
        if (button->window() != page->window())
            continue;
        button->setAutoDefault(false);
        button->setDefault(false);
        button->installEventFilter(filter);
    }
}
