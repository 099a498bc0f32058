#pragma once

#include <QString>

class QWidget;

namespace brenvik::ui {

enum class MessageIcon { None, Information, Warning };

// Where the window's message boxes go. The operator gets modal boxes; tests record what was raised.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // An empty title means the application's own title.
    virtual void show(const QString& text, const QString& title, MessageIcon icon) = 0;
};

// Modal QMessageBox with an OK button, over the given parent window.
class MessageBoxSink : public MessageSink {
public:
    explicit MessageBoxSink(QWidget* parent = nullptr)
        : parent_(parent) {}
    void show(const QString& text, const QString& title, MessageIcon icon) override;

private:
    QWidget* parent_;
};

} // namespace brenvik::ui
