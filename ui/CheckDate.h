#pragma once

#include <QString>

class QLineEdit;

namespace brenvik::ui {

class MessageSink;

// The date check of the two date boxes: completes the box's text to DD-MM-YYYY where it was typed
// without dashes (process::completedDate), then tests its length and that it names a real day. Each failed
// test raises "Invalid Date" and hands the focus back to the box; an entry failing both raises it twice.
void CheckDate(QLineEdit& B, MessageSink& messages);

// A real day written DD-MM-YYYY.
bool isValidDate(const QString& text);

} // namespace brenvik::ui
