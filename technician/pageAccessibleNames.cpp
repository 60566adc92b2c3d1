#include "technician/pageAccessibleNames.h"

#include "platform/qt/dlgItem.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QLabel>

namespace {

constexpr const char* captionNamedProperty = "namedAfterCaption";

// A group's title as it is read: "&&" is one "&", and a single "&" marks
// a mnemonic.
QString readText(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// A value label keeps its caption as its name; what it shows now is its
// description, so that the value is read with its name.
class valueLabelAccessible_t : public QAccessibleWidget {
public:
    explicit valueLabelAccessible_t(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Description)
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* valueLabelFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QLabel") || !object->property(captionNamedProperty).toBool())
        return nullptr;
    return new valueLabelAccessible_t(static_cast<QLabel*>(object));
}

// The caption of a value label: the label just before it among its
// parent's children, without an id of its own (so not another value).
const QLabel* captionOf(const QLabel* value)
{
    const QObjectList& siblings = value->parent()->children();
    const qsizetype at = siblings.indexOf(const_cast<QLabel*>(value));
    for (qsizetype i = at - 1; i >= 0; --i) {
        if (!siblings[i]->isWidgetType())
            continue;
        const auto* caption = qobject_cast<const QLabel*>(siblings[i]);
        if (caption == nullptr || ctrlId(caption) > 0 || caption->text().isEmpty())
            return nullptr;
        return caption;
    }
    return nullptr;
}

}  // namespace

void nameValuesAfterCaptions(QWidget* page)
{
    if (page == nullptr)
        return;
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(valueLabelFactory);
        return true;
    }();
    (void)factoryInstalled;
    for (QGroupBox* group : page->findChildren<QGroupBox*>())
        if (group->accessibleName().isEmpty())
            group->setAccessibleName(readText(group->title()));
    for (QLabel* value : page->findChildren<QLabel*>()) {
        if (ctrlId(value) <= 0 || !value->text().isEmpty() || !value->accessibleName().isEmpty())
            continue;
        if (const QLabel* caption = captionOf(value)) {
            // Marked first: naming it may make its accessible interface.
            value->setProperty(captionNamedProperty, true);
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(caption));
            value->setAccessibleName(read != nullptr ? read->text(QAccessible::Name) : caption->text());
        }
    }
}
