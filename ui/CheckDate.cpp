#include "ui/CheckDate.h"

#include "process/DateForms.h"
#include "process/RunDates.h"
#include "ui/MessageSink.h"

#include <QLineEdit>

namespace brenvik::ui {

namespace {

// Selects as many characters as the box holds from where the selection (or cursor) stands, so a retyped
// entry replaces the bad one, and sends the focus back.
void returnToBox(QLineEdit& box, MessageSink& messages) {
    messages.show(QStringLiteral("Invalid Date"), QString(), MessageIcon::None);
    const int start = box.hasSelectedText() ? box.selectionStart() : box.cursorPosition();
    box.setSelection(start, int(box.text().size()));
    box.setFocus();
}

} // namespace

bool isValidDate(const QString& text) {
    // Only the form every statement writes, as the Process run tests it.
    return process::isRunDate(text);
}

void CheckDate(QLineEdit& B, MessageSink& messages) {
    const QString normalised = process::completedDate(B.text());
    if (normalised != B.text())
        B.setText(normalised);
    if (!B.text().isEmpty() && B.text().size() != 10)
        returnToBox(B, messages);
    if (!B.text().isEmpty() && !isValidDate(B.text()))
        returnToBox(B, messages);
}

} // namespace brenvik::ui
