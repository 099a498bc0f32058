/*
 * Starts the operator window once the environment names a display, and returns the event loop's
 * exit status, or 2 without one.
 */
#include "ui/Application.h"

#include "ui/DisplayCheck.h"
#include "ui/Form1.h"

#include <QApplication>
#include <QTextStream>
#include <memory>

namespace brenvik::ui {

int runWindow(int argc, char* argv[]) {
    if (!environmentHasDisplay(QProcessEnvironment::systemEnvironment())) {
        QTextStream(stderr) << "brenvik: " << noDisplayMessage << "\n";
        return 2;
    }
    auto guard = std::make_unique<NoDisplayGuard>(); // only while Qt picks its platform
    QApplication app(argc, argv);
    // Restores the previous message handler and writes out the warnings held so far.
    guard.reset();
    QApplication::setApplicationName(QStringLiteral("Brenvik"));
    Form1 window;
    window.show();
    return app.exec();
}

} // namespace brenvik::ui
