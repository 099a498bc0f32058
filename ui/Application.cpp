#include "ui/Application.h"

#include <QApplication>
#include <QWidget>

namespace brenvik::ui {

int runWindow(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brenvik"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Form1"));
    window.show();
    return app.exec();
}

} // namespace brenvik::ui
