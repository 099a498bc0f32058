#include "ui/Form1.h"

#include "db/DbError.h"
#include "runs/RunRecorder.h"
#include "session/Connect.h"
#include "ui/CheckDate.h"
#include "ui/DateBox.h"
#include "ui/Twips.h"
#include "util/Printable.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace brenvik::ui {

namespace {

QFont sansSerif(qreal pointSize, bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

Form1::Form1(QWidget* parent)
    : QWidget(parent)
    , messageBoxes_(this)
    , messages_(&messageBoxes_) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    askPassword_ = [this](const QString& userId, const QString& dataSource) -> std::optional<QString> {
        bool accepted = false;
        const QString password =
            QInputDialog::getText(this, QCoreApplication::applicationName(),
                                  QStringLiteral("Password for %1 on %2:")
                                      .arg(util::printable(userId), util::printable(dataSource)),
                                  QLineEdit::Password, QString(), &accepted);
        return accepted ? std::optional<QString>(password) : std::nullopt;
    };
    createControls();
    Text1->setFocus();
}

Form1::~Form1() {
    // The boxes lose the focus while the window is torn down; that is nobody leaving them.
    disconnect(file, nullptr, this, nullptr);
    disconnect(Text2, nullptr, this, nullptr);
}

void Form1::createControls() {
    // 8 pt sans-serif, so texts fit the fixed control heights (19 and 17 pixels at 96 DPI).
    setFont(sansSerif(8, false));
    const int dpiX = logicalDpiX();
    const int dpiY = logicalDpiY();
    auto place = [&](QWidget* control, const char* name, int left, int top, int width, int height) {
        control->setObjectName(QLatin1String(name));
        control->setGeometry(twipsRect(left, top, width, height, dpiX, dpiY));
    };
    auto label = [&](const char* name, const QString& text, int left, int top, int width, int height) {
        auto* control = new QLabel(text, this);
        place(control, name, left, top, width, height);
        return control;
    };
    auto textBox = [&](auto* control, const char* name, int left, int top, int width, int height) {
        place(control, name, left, top, width, height);
        return control;
    };
    auto button = [&](const char* name, const QString& text, int left, int top, int width, int height) {
        auto* control = new QPushButton(text, this);
        place(control, name, left, top, width, height);
        return control;
    };

    Label2 = label("Label2", QStringLiteral("Brenvik"), 1320, 120, 5175, 375);
    Label2->setFont(sansSerif(13.5, true));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label2->setLineWidth(1);
    Text1 = textBox(new QLineEdit(QStringLiteral("VAZERIV"), this), "Text1", 120, 720, 1455, 285);
    Command5 = button("Command5", QStringLiteral("Connect"), 1920, 720, 1335, 255);
    Label3 = label("Label3", QString(), 3600, 720, 2055, 255);
    Label4 = label("Label4", QStringLiteral("CODE"), 120, 1200, 975, 255);
    Text5 = textBox(new QLineEdit(this), "Text5", 1200, 1200, 2055, 285);
    Label5 = label("Label5", QStringLiteral("SCRIP"), 3360, 1200, 975, 255);
    Text6 = textBox(new QLineEdit(this), "Text6", 4440, 1200, 2055, 285);
    Label1 = label("Label1", QStringLiteral("Date"), 240, 1560, 975, 255);
    file = textBox(new DateBox(this), "file", 1320, 1560, 1335, 285);
    Text2 = textBox(new DateBox(this), "Text2", 2880, 1560, 1335, 285);
    Command1 = button("Command1", QStringLiteral("Process"), 1320, 2040, 1335, 255);
    Text5->setEnabled(false);
    Text6->setEnabled(false);
    // A run writes a code and a scrip into these for every pair: laid out without shaping (plain Latin
    // text looks the same), each write costs a fraction of what it would.
    for (QLineEdit* box : {Text5, Text6}) {
        QFont font = box->font();
        font.setStyleStrategy(QFont::PreferNoShaping);
        box->setFont(font);
    }

    // In the free space below "Process"; shown only while a run works, with the count of groups rather
    // than a percentage, so that the operator sees how much work is left.
    runProgress_ = new QProgressBar(this);
    place(runProgress_, "runProgress", 120, 2430, 7410, 255);
    runProgress_->setFormat(QLatin1String(groupsFormat));
    runProgress_->hide();
    // In the same space after a run, until the next: what the run did, the whole report as its tooltip.
    runSummary_ = label("runSummary", QString(), 120, 2340, 7410, 420);
    runSummary_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    runSummary_->hide();

    // From the from-date, Tab goes to "Process" with the to-date already filled in.
    setTabOrder(Text1, Command5);
    setTabOrder(Command5, file);
    setTabOrder(file, Command1);
    setTabOrder(Command1, Text2);
    setTabOrder(Text2, Text5);
    setTabOrder(Text5, Text6);

    setFixedSize(twipsToPixels(7650, dpiX), twipsToPixels(2790, dpiY));

    connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(file, &DateBox::lostFocus, this, &Form1::file_LostFocus);
    connect(Text2, &DateBox::lostFocus, this, &Form1::Text2_LostFocus);
}

QString Form1::reportTag() const {
    return file->text() + QLatin1Char('-') + Text2->text();
}

void Form1::file_LostFocus() {
    CheckDate(*file, *messages_);
    Text2->setText(file->text());
}

void Form1::Text2_LostFocus() {
    CheckDate(*Text2, *messages_);
}

void Form1::Command5_Click() {
    // The connection held before is released: until a new one opens, the window is not connected.
    CON1.reset();
    Label3->clear();
    Label3->setToolTip(QString());
    try {
        const session::ConnectTarget target = session::connectTarget(Text1->text());
        CON1 = session::connect(target, askPassword_, openConnection_);
        if (CON1) {
            Label3->setText(QStringLiteral("Database Connected..."));
            Label3->setToolTip(CON1->description()); // the caption stays "Form1"
            connectedTo_ = {runs::dataSourceName(target.source), target.userId};
        }
    } catch (const util::Failure& error) {
        messages_->show(error.message(), QString(), MessageIcon::Warning);
    }
}

void Form1::setInputsEnabled(bool enabled) {
    for (QWidget* input :
         {static_cast<QWidget*>(Command5), static_cast<QWidget*>(Command1), static_cast<QWidget*>(Text1),
          static_cast<QWidget*>(file), static_cast<QWidget*>(Text2)})
        input->setEnabled(enabled);
}

void Form1::showCurrentPair(const QString& clientCode, const QString& scrip) {
    // A client's pairs come one after another: its code need not be laid out again for each.
    if (Text5->text() != clientCode)
        Text5->setText(clientCode);
    Text6->setText(scrip);
}

} // namespace brenvik::ui
