/*
 * Any command-line argument selects the command line under a QCoreApplication; with none, argc and
 * argv go to the window.
 */
#include "cli/Commands.h"
#include "ui/Application.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    if (argc > 1) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Brenvik"));
        return brenvik::cli::runCommandLine(QCoreApplication::arguments());
    }
    return brenvik::ui::runWindow(argc, argv);
}
