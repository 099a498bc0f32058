/*
 * Asks for a password on the controlling terminal itself, so a redirected stdin or stdout plays no
 * part. Echo goes off, the prompt is written, one line is read, and the saved settings go back
 * before the stream is closed.
 */
#include "cli/TerminalPassword.h"

#include "util/Failure.h"
#include "util/Printable.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace brenvik::cli {

std::optional<QString> terminalPassword(const QString& userId, const QString& dataSource) {
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        throw util::Refusal(QStringLiteral("no password: set BRENVIK_PASSWORD or run on a terminal"));
    // Echo goes off before the prompt shows, so that nothing typed after the prompt is echoed or
    // flushed away.
    termios saved{};
    const int fd = fileno(tty);
    const bool haveTerminal = tcgetattr(fd, &saved) == 0;
    // Where the settings cannot be read there is nothing to put back later, so both changes are
    // skipped and the question is asked all the same.
    if (haveTerminal) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(fd, TCSAFLUSH, &silent);
    }
    const QByteArray prompt = QStringLiteral("Password for %1 on %2: ")
                                  .arg(util::printable(userId), util::printable(dataSource))
                                  .toLocal8Bit();
    std::fputs(prompt.constData(), tty);
    std::fflush(tty);
    QByteArray line;
    // An int keeps EOF apart from a byte 0xFF. End of input with nothing typed gives an empty
    // password, not nullopt.
    for (int c; (c = std::fgetc(tty)) != EOF && c != '\n';)
        line.append(static_cast<char>(c));
    if (haveTerminal)
        tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputs("\n", tty);
    std::fclose(tty);
    const QString password = QString::fromLocal8Bit(line);
    line.fill('\0');
    return password;
}

} // namespace brenvik::cli
