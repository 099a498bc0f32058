#pragma once

#include <QLineEdit>

namespace brenvik::ui {

// A date text box that reports when the operator moves the focus away from it. A focus change caused by a
// message box or another window taking over, by a popup menu, or by the box being disabled is not the
// operator leaving the box; nor is a focus-out of a box that never held the focus.
class DateBox : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void lostFocus();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool holdsFocus_ = false;
};

} // namespace brenvik::ui
