// Times the window's Process run as an operator starts it: Form1 on the offscreen platform (unless
// QT_QPA_PLATFORM says otherwise), the data source typed and connected, the two dates typed, "Process"
// pressed. Prints the seconds the run took (wall and processor time) and the message it ended with.
//
//   window_process_run DB FROM TO        (dates DD-MM-YYYY; DB is changed as the run changes it)
#include "ui/Form1.h"
#include "ui/MessageSink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <cstdio>
#include <ctime>

namespace {

// The run's message boxes, kept instead of shown: nobody is there to press OK.
class KeptMessages final : public brenvik::ui::MessageSink {
public:
    void show(const QString& text, const QString&, brenvik::ui::MessageIcon) override { texts << text; }
    QStringList texts;
};

// The processor time of this process so far: on a busy machine it varies less than the wall time.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: window_process_run DB FROM TO\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    brenvik::ui::Form1 window;
    KeptMessages messages;
    window.setMessageSink(messages);
    window.show();
    QApplication::processEvents();

    window.Text1->setText(QString::fromLocal8Bit(argv[1]));
    window.Command5_Click();
    if (!window.CON1) {
        std::fprintf(stderr, "not connected: %s\n", qPrintable(messages.texts.join('\n')));
        return 1;
    }
    window.file->setText(QString::fromLocal8Bit(argv[2]));
    window.Text2->setText(QString::fromLocal8Bit(argv[3]));
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = cpuSeconds();
    window.Command1_Click();
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    std::printf("window seconds: %.2f\n", seconds);
    std::printf("window cpu seconds: %.2f\n", cpuSeconds() - cpuBefore);
    std::printf("message: %s\n", qPrintable(messages.texts.join(" / ")));
    return messages.texts.value(0) == QLatin1String("Brokerage Flag Successfully Updated") ? 0 : 1;
}
