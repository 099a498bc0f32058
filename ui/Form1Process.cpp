// The click of "Process".
#include "ui/Form1.h"

namespace brenvik::ui {

void Form1::Command1_Click() {
    if (!CON1) {
        messages().show(QStringLiteral("Not connected to the database"), QString(), MessageIcon::Warning);
        return;
    }
}

} // namespace brenvik::ui
