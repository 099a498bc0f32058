#include "ui/DisplayCheck.h"

#include <QList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace brenvik::ui {

namespace {

bool platformHasDisplay(const QString& platform, const QProcessEnvironment& environment) {
    const QString name = platform.section(QLatin1Char(':'), 0, 0).trimmed(); // "xcb:option=..." too
    if (name == QLatin1String("xcb"))
        return !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    if (name.startsWith(QLatin1String("wayland")))
        return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    return !name.isEmpty();
}

QtMessageHandler previousHandler = nullptr;

// Qt's warnings on the way to its abort ("could not connect to display") are held back: when the
// platform starts after all they are written, else the one line below says it all.
struct HeldMessage {
    QtMsgType type;
    QString text;
};
QList<HeldMessage> heldMessages;

void exitOnFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        heldMessages.append({type, message});
        return;
    }
    std::fprintf(stderr, "brenvik: %s\n", noDisplayMessage);
    std::fflush(stderr);
    std::_Exit(2);
}

} // namespace

bool environmentHasDisplay(const QProcessEnvironment& environment) {
    const QString platforms = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (platforms.trimmed().isEmpty())
        return platformHasDisplay(QStringLiteral("xcb"), environment) ||
               platformHasDisplay(QStringLiteral("wayland"), environment);
    // A list "wayland;xcb" is tried in order: one that can start is enough.
    for (const QString& platform : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (platformHasDisplay(platform, environment))
            return true;
    return false;
}

NoDisplayGuard::NoDisplayGuard() {
    previousHandler = qInstallMessageHandler(exitOnFatal);
}

NoDisplayGuard::~NoDisplayGuard() {
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& held : std::exchange(heldMessages, {}))
        qt_message_output(held.type, QMessageLogContext(), held.text);
}

} // namespace brenvik::ui
