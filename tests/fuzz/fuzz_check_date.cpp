// The window's date check on a real date box (offscreen), and the command line's date check: whatever is
// typed, the box ends up holding a real DD-MM-YYYY day with no box raised, or "Invalid Date" is raised.
#include "FuzzInput.h"
#include "process/DateForms.h"
#include "process/RunDates.h"
#include "ui/CheckDate.h"
#include "ui/MessageSink.h"

#include <QApplication>
#include <QLineEdit>

using namespace brenvik;

namespace {

// Counts the boxes raised in place of showing them. A different text ends the run at once, so the
// count stands for "Invalid Date" alone.
class CountingSink : public ui::MessageSink {
public:
    void show(const QString& text, const QString&, ui::MessageIcon) override {
        if (text != QLatin1String("Invalid Date"))
            fuzz::fail("the date check raises only \"Invalid Date\"", {text});
        ++count;
    }
    int count = 0;
};

// Made once at start-up and reused for every input; each run replaces its whole text.
QLineEdit* box = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The platform must be set before the application object is built, and the application must
    // exist before the widget.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    box = new QLineEdit;
    // The default limit of 32767 characters would cut long inputs short.
    box->setMaxLength(1 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString typed = fuzz::text(data, size);
    const QString once = process::completedDate(typed);
    fuzz::require(process::completedDate(once) == once, "normalising twice gives what normalising once gives",
                  {typed, once});
    fuzz::require(ui::isValidDate(once) == fuzz::isDdMmYyyyDay(once),
                  "the window's date test accepts exactly the DD-MM-YYYY days", {typed, once});
    // Tested on the raw text, not the normalised one.
    fuzz::require(process::isRunDate(typed) == fuzz::isDdMmYyyyDay(typed),
                  "the command line's date check accepts exactly the DD-MM-YYYY days", {typed});

    CountingSink messages;
    box->setText(typed);
    // Read back because the box may shorten what it is given; the later check compares with what
    // it really held.
    const QString entered = box->text();
    ui::CheckDate(*box, messages);
    const QString left = box->text();
    fuzz::require(left == process::completedDate(entered), "the box holds the normalised entry",
                  {entered, left});
    // An empty box raises nothing. Otherwise length and day are tested separately: "31-02-2022"
    // raises one box, a text of the wrong length raises two.
    const int expected = left.isEmpty() ? 0 : int(left.size() != 10) + int(!fuzz::isDdMmYyyyDay(left));
    fuzz::require(messages.count == expected, "one \"Invalid Date\" for each failed test", {typed, left});
    return 0;
}
