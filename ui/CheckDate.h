#pragma once

#include <QString>

class QLineEdit;

namespace brenvik::ui {

class MessageSink;

// The date check of the two date boxes: normalises the box's text to DD-MM-YYYY where it was typed
// without dashes, then tests its length and that it names a real day. Each failed test raises
// "Invalid Date" and hands the focus back to the box; an entry failing both raises it twice.
void CheckDate(QLineEdit& B, MessageSink& messages);

// What the box holds after normalisation: "ddmmyyyy" -> "dd-mm-yyyy", six digits "ddmmyy" -> "dd-mm-20yy",
// anything else not dashed at its third character is cut the same way; dashed text is left as typed.
QString normalisedDate(const QString& text);

// A real day written DD-MM-YYYY.
bool isValidDate(const QString& text);

} // namespace brenvik::ui
