// Mouse interaction and selection feedback: the information panel and the highlight pulse.

#include "vis/OGLWidget.h"

#include <QMouseEvent>

void OGLWidget::mousePressEvent(QMouseEvent* event)
{
    lastMousePos = event->pos();
    pressMousePos = event->pos();
    const auto n = normalizedMouse(event->x(), event->y(), viewportWidth, viewportHeight);
    lastNormalizedMouse[0] = n[0];
    lastNormalizedMouse[1] = n[1];
    update();
}

void OGLWidget::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons == Qt::RightButton) {
        lastMousePos = event->pos();
        panDrag(event->x(), event->y());
    }
    if (buttons != Qt::LeftButton) {
        if (buttons == Qt::RightButton)
            update();
        return;
    }
    lastMousePos = event->pos();
    if (visMode == VIS_TRACKBALL)
        trackballDrag(event->x(), event->y());
    update();
}

void OGLWidget::showSelectedElementInfo() {}

void OGLWidget::Highlight_selectedElementsOnce() {}

void OGLWidget::Highlight_selectedElementsOneFrame(double) {}
