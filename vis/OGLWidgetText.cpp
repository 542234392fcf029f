// Text over the GL image: labels, the tool tip and the caption.

#include "vis/OGLWidget.h"

#include <QTimer>

void OGLWidget::drawLabels() {}

void OGLWidget::drawTooltip() {}

void OGLWidget::drawCaption() {}

void OGLWidget::turnoffToolTip()
{
    tooltipVisible = false;
    update();
}
