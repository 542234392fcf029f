/*
 * Throttles the style's busy animation: updates arriving before nextStepAt are swallowed, and each
 * one let through schedules the next step from the clock.
 */
#include "ui/BusyBar.h"

#include "ui/FrameGate.h"

#include <QEvent>
#include <algorithm>

BusyBar::BusyBar(QWidget* parent) : QProgressBar(parent), clock(frameClockMs) {}

bool BusyBar::event(QEvent* event)
{
    if (event->type() == QEvent::StyleAnimationUpdate) {
        const double now = clock();
        if (now < nextStepAt) {
            // Accepted, or the style would end the animation.
            event->accept();
            return true;
        }
        // For example, with stepMs 200 and composeMs 6 the next frame comes max(200, 300) = 300 ms
        // later.
        nextStepAt = now + std::max(stepMs, costFactor * composeMs);
    }
    return QProgressBar::event(event);
}
