/*
 * Paces repaints by keeping widget updates switched off and lifting that hold only around a frame.
 * Both change calls read the clock and end in paintFrame(), which records the time that changed()
 * later measures against. Widgets destroyed meanwhile become null pointers and are skipped.
 */
#include "ui/PacedPainting.h"

#include <QElapsedTimer>
#include <memory>

namespace brenvik::ui {

PacedPainting::Clock steadyClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

PacedPainting::PacedPainting(QList<QWidget*> widgets, Clock clock)
    : clock_(clock ? std::move(clock) : steadyClock()) {
    for (QWidget* widget : widgets)
        widgets_.append(widget);
    holdUpdates(true);
}

// Letting a widget update again asks for a paint anyway: it is done at once, showing the last state.
PacedPainting::~PacedPainting() {
    holdUpdates(false);
    paint();
}

void PacedPainting::changed() {
    const qint64 now = clock_();
    // With the last frame at 100 ms, a change at 132 is skipped and one at 133 paints.
    if (painted_ && now - lastPaintMs_ < frameMs)
        return;
    paintFrame(now);
}

void PacedPainting::changedNow() {
    paintFrame(clock_());
}

void PacedPainting::paintFrame(qint64 now) {
    lastPaintMs_ = now;
    painted_ = true;
    // repaint() does nothing while updates are disabled, so the hold has to be lifted first.
    holdUpdates(false);
    paint();
    holdUpdates(true);
}

void PacedPainting::paint() {
    for (QWidget* widget : widgets_)
        if (widget)
            widget->repaint();
}

void PacedPainting::holdUpdates(bool hold) {
    for (QWidget* widget : widgets_)
        if (widget)
            widget->setUpdatesEnabled(!hold);
}

} // namespace brenvik::ui
