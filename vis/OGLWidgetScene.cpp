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

void OGLWidget::drawLasso() {}

void OGLWidget::drawConvexPolygon() {}

void OGLWidget::drawPrincipalBox() {}

void OGLWidget::drawRelationshipBoundingBoxes() {}

void OGLWidget::drawLayoutBoundingBox() {}

void OGLWidget::drawBoundingCircle() {}

void OGLWidget::drawDebugPoints(const std::vector<Point3>&) {}

void OGLWidget::drawGradientDirections() {}

void OGLWidget::drawSegments() {}

void OGLWidget::drawEntityPath() {}

void OGLWidget::drawRelationshipPath() {}

void OGLWidget::drawRulers() {}

void OGLWidget::drawAngles() {}

void OGLWidget::drawCoordinateAxes()
{
    GLFunctions* gl = glFunctions;
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl->glShadeModel(GL_FLAT);
    gl->glLineWidth(1.0f);
    // The axes run out of the view volume on every side. Ends far beyond it (1e16) make the
    // clipper lose the whole line.
    const double reach = std::abs(panX) + std::abs(panY) + zoom * (1.0 + viewAspect(viewportWidth, viewportHeight)) +
                         std::max(cameraDistance, 1000.0);
    const float far = static_cast<float>(10.0 * reach);
    gl->glBegin(GL_LINES);
    gl->glColor3f(1.0f, 0.0f, 0.0f);
    gl->glVertex3f(0.0f, 0.0f, 0.0f);
    gl->glVertex3f(far, 0.0f, 0.0f);
    gl->glColor3f(0.0f, 1.0f, 0.0f);
    gl->glVertex3f(0.0f, 0.0f, 0.0f);
    gl->glVertex3f(0.0f, far, 0.0f);
    gl->glColor3f(0.0f, 0.0f, 1.0f);
    gl->glVertex3f(0.0f, 0.0f, 0.0f);
    gl->glVertex3f(0.0f, 0.0f, far);
    gl->glEnd();
}
