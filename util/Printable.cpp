/*
 * Makes text harmless to display by replacing control characters, line and paragraph separators
 * and bidirectional controls with visible escapes. Both public functions share one pass and differ
 * only in whether a line feed is kept.
 */
#include "util/Printable.h"

namespace brenvik::util {

namespace {

// The bidirectional controls, which reorder what follows them on the screen.
bool isBidiControl(char16_t c) {
    // These need their own test because Unicode classes them as format characters, not as
    // controls.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool needsEscape(QChar c) {
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph || isBidiControl(c.unicode());
}

QString escaped(const QString& text, bool keepLineBreaks) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // Only the line feed is exempt: a carriage return is escaped even in a whole message.
        if (!needsEscape(c) || (keepLineBreaks && c == QLatin1Char('\n'))) {
            result += c;
            continue;
        }
        switch (c.unicode()) {
        case 0x1B:
            result += QLatin1String("\\e");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        default:
            result += c.unicode() < 0x100 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                          : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return result;
}

} // namespace

QString printable(const QString& text) {
    return escaped(text, false);
}

QString printableMessage(const QString& text) {
    return escaped(text, true);
}

} // namespace brenvik::util
