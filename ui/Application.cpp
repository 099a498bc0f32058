#include "ui/Application.h"

#include "ui/Form1.h"

#include <QApplication>

namespace brenvik::ui {

int runWindow(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brenvik"));
    Form1 window;
    window.show();
    return app.exec();
}

} // namespace brenvik::ui
