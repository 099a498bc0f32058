#pragma once

#include <QString>

namespace brenvik::util {

// Outside input as a message shows it (an option's value, a data source name): every control character
// written as an escape (\e, \r, \n, \t, \x07, \u202e ...), so that nothing in it can move the terminal's
// cursor, change its colours, fake a line of the message or turn the text around.
QString printable(const QString& text);

// A whole message: the same, except that its line breaks stay line breaks.
QString printableMessage(const QString& text);

} // namespace brenvik::util
