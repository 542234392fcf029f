// The scene passes and the line overlays of the frame. A pass whose drawing is not built yet
// draws nothing, so the frame shows the background and what the built passes draw.

#include "vis/OGLWidget.h"

#include <algorithm>
#include <cmath>

void OGLWidget::drawPrimeScene() {}

void OGLWidget::drawComposedDualScene() {}

void OGLWidget::drawComposedDualSceneRegular() {}

void OGLWidget::drawScaffoldTubes(GLenum) {}

void OGLWidget::drawLightGlyphs(double) {}

