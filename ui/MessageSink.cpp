/*
 * Turns a message request into a modal Qt box, so show() returns only after the operator has
 * closed it.
 */
#include "ui/MessageSink.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace brenvik::ui {

namespace {
QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    // None leaves the switch and shares the final return with any value outside the enumeration.
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

void MessageBoxSink::show(const QString& text, const QString& title, MessageIcon icon) {
    QMessageBox box(boxIcon(icon), title.isEmpty() ? QCoreApplication::applicationName() : title, text,
                    QMessageBox::Ok, parent_);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

} // namespace brenvik::ui
