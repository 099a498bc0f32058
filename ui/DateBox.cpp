/*
 * Turns Qt focus events into one lostFocus signal per stay in the box.
 */
#include "ui/DateBox.h"

#include <QFocusEvent>

namespace brenvik::ui {

void DateBox::focusInEvent(QFocusEvent* event) {
    holdsFocus_ = true;
    QLineEdit::focusInEvent(event);
}

void DateBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Cleared even when the reason is filtered out below, so a second focus-out emits nothing.
    const bool held = holdsFocus_;
    holdsFocus_ = false;
    const Qt::FocusReason reason = event->reason();
    if (!held || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || !isEnabled())
        return;
    emit lostFocus();
}

} // namespace brenvik::ui
