#include "ui/CheckDate.h"

#include "process/RunDates.h"
#include "ui/MessageSink.h"

#include <QLineEdit>

namespace brenvik::ui {

namespace {

bool isSixDigits(const QString& text) {
    if (text.size() != 6)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Selects as many characters as the box holds from where the selection (or cursor) stands, so a retyped
// entry replaces the bad one, and sends the focus back.
void returnToBox(QLineEdit& box, MessageSink& messages) {
    messages.show(QStringLiteral("Invalid Date"), QString(), MessageIcon::None);
    const int start = box.hasSelectedText() ? box.selectionStart() : box.cursorPosition();
    box.setSelection(start, int(box.text().size()));
    box.setFocus();
}

} // namespace

QString normalisedDate(const QString& text) {
    if (text.isEmpty() || (text.size() >= 3 && text[2] == QLatin1Char('-')))
        return text;
    // A two-digit year belongs to this century.
    const QString century = isSixDigits(text) ? QStringLiteral("20") : QString();
    return text.mid(0, 2) + QLatin1Char('-') + text.mid(2, 2) + QLatin1Char('-') + century + text.mid(4);
}

bool isValidDate(const QString& text) {
    // Only the form every statement writes, as the Process run tests it.
    return process::isRunDate(text);
}

void CheckDate(QLineEdit& B, MessageSink& messages) {
    const QString normalised = normalisedDate(B.text());
    if (normalised != B.text())
        B.setText(normalised);
    if (!B.text().isEmpty() && B.text().size() != 10)
        returnToBox(B, messages);
    if (!B.text().isEmpty() && !isValidDate(B.text()))
        returnToBox(B, messages);
}

} // namespace brenvik::ui
