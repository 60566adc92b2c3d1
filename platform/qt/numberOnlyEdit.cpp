/*
 * Gives a line edit a digits-only validator and shows the Unacceptable Character balloon each time
 * the validator rejects input.
 */
#include "platform/qt/numberOnlyEdit.h"

#include "platform/qt/balloonTip.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

void setNumberOnly(QLineEdit* edit)
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    QObject::connect(edit, &QLineEdit::inputRejected, edit,
                     [edit] { showBalloonTip(edit, unacceptableCharacterTitle, numberOnlyText); });
}
