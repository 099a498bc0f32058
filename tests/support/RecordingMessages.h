#pragma once

#include "ui/MessageSink.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace brenvik::test {

// Keeps every message box the window raised, in order, instead of showing it.
class RecordingMessages : public ui::MessageSink {
public:
    struct Box {
        QString text;
        QString title;
        ui::MessageIcon icon;
    };

    void show(const QString& text, const QString& title, ui::MessageIcon icon) override {
        boxes.push_back({text, title, icon});
        if (whileShown)
            whileShown();
    }

    QStringList texts() const {
        QStringList result;
        for (const Box& box : boxes)
            result << box.text;
        return result;
    }

    std::vector<Box> boxes;
    // Runs while a box is "up", to do what a real modal box would do to the window.
    std::function<void()> whileShown;
};

} // namespace brenvik::test
