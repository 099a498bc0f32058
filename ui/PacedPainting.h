#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace brenvik::ui {

// Lets widgets that a long run writes into at every step paint at the pace of the screen, not at every
// change: between frames their updates are held, and a frame is painted at most every frameMs. The texts
// are written as before; only the painting waits. When the object goes, the widgets paint their last
// state and update as usual again.
class PacedPainting {
public:
    using Clock = std::function<qint64()>; // milliseconds, steady
    static constexpr qint64 frameMs = 33;  // about 30 frames a second

    explicit PacedPainting(QList<QWidget*> widgets, Clock clock = {});
    ~PacedPainting();
    PacedPainting(const PacedPainting&) = delete;
    PacedPainting& operator=(const PacedPainting&) = delete;

    // After the widgets were written into: paints them now when a frame is due (the first change always).
    void changed();
    // After a change that must show at once, whether a frame is due or not (a rare one: a step's name).
    void changedNow();

private:
    void paintFrame(qint64 now);
    void paint();
    void holdUpdates(bool hold);

    QList<QPointer<QWidget>> widgets_;
    Clock clock_;
    qint64 lastPaintMs_ = 0;
    bool painted_ = false; // a frame was painted since the start
};

// The steady clock the window paces its painting by.
PacedPainting::Clock steadyClock();

} // namespace brenvik::ui
