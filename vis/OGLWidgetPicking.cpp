// Picking, the mouse state machine, drags and the selection feedback (information panel and
// highlight pulse). The geometry decisions are plain code (Picking.h, Selection.h); this file
// holds the GL selection passes and the event handlers.

#include "vis/OGLWidget.h"

#include "elements/Entity.h"
#include "elements/Geometry.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/Topology.h"
#include "erdata/ERData.h"
#include "vis/SelectionInfo.h"
#include "vis/ViewHost.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_set>

namespace {

// Keeps the view's context current for a scope, restoring what was current before.
class CurrentContext
{
public:
    // Records whichever context and surface were current before switching, so the destructor can
    // put them back.
    explicit CurrentContext(OGLWidget* view)
        : view(view), previous(QOpenGLContext::currentContext()), previousSurface(previous ? previous->surface() : nullptr)
    {
        // When the view's context is already current, nothing is switched here, and the destructor
        // then leaves it current too.
        if (previous != view->context())
            view->makeCurrent();
    }
    ~CurrentContext()
    {
        // Nothing was switched in the constructor, so there is nothing to undo.
        if (previous == view->context())
            return;
        view->doneCurrent();
        // The earlier context is restored only when both it and its surface were known; otherwise
        // no context is current after the scope ends.
        if (previous && previousSurface)
            previous->makeCurrent(previousSurface);
    }
    // Copies are deleted so each construction is undone by exactly one destructor, never twice.
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

private:
    OGLWidget* view;
    QOpenGLContext* previous;
    QSurface* previousSurface;
};

// Appends in first-seen order, skipping null pointers and elements the set already holds; the set
// and the list must be passed together for every call on the same list.
template <typename T>
void appendOnce(std::vector<T*>& list, std::unordered_set<T*>& seen, T* element)
{
    if (element && seen.insert(element).second)
        list.push_back(element);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Picks

int OGLWidget::pickEntity(int x, int y, bool report)
{
    // Returns the element index, or -1 on a miss or when picking cannot run; only a hit is
    // reported.
    const int hit = runPick(PickEntities, x, y);
    if (report && hit >= 0)
        printMessage("Selected Entity %d", hit);
    return hit;
}

int OGLWidget::pickRelationship(int x, int y, bool report)
{
    const int hit = runPick(PickRelationships, x, y);
    if (report && hit >= 0)
        printMessage("Selected Relationship %d", hit);
    return hit;
}

// Unlike the entity and relationship picks, a scaffold hit is always reported.
int OGLWidget::pickScaffoldPoint(int x, int y)
{
    const int hit = runPick(PickScaffolds, x, y);
    if (hit >= 0)
        printMessage("Selected Scaffold %d", hit);
    return hit;
}

// Returns -1 without touching GL when the function table is not ready, there is no context, or
// there are no candidates; scaffold picks run even without ER data because scaffolds belong to the
// view.
int OGLWidget::runPick(PickKind kind, int x, int y)
{
    if (!glTableReady || !context() || (kind != PickScaffolds && !erData))
        return -1;
    // Only what can meet the region is drawn; the rest cannot make a hit record.
    const PickRegion region = pickRegionAt(*this, x, y);
    std::vector<int> candidates;
    // With culling on, the screen grid narrows the candidates to those whose boxes meet the
    // region; without it, every visible element is drawn.
    if (kind == PickEntities)
        candidates = pickCulling ? gridCandidates(kind, region) : visibleEntityIndices();
    else if (kind == PickRelationships)
        candidates = pickCulling ? gridCandidates(kind, region) : visibleRelationshipIndices();
    else
        for (int i = 0; i < int(scaffoldList.size()); ++i)
            candidates.push_back(i);
    // An empty candidate list returns before the context switch, so a miss far from everything
    // costs no GL work.
    if (candidates.empty())
        return -1;

    // The guard lives until return, so the pops and the switch back to GL_RENDER below all run in
    // the view's context.
    CurrentContext current(this);
    bindFunctions();
    GLFunctions* gl = glFunctions;
    // One record per element drawn: room for all, so the buffer cannot overflow.
    std::vector<GLuint> buffer(std::max<size_t>(kPickBufferSize, 4 * candidates.size() + 4));
    // Clamping to 1 keeps the viewport and the pick matrix valid while the widget has no size yet.
    const int w = std::max(viewportWidth, 1);
    const int h = std::max(viewportHeight, 1);
    gl->glViewport(0, 0, w, h);
    gl->glSelectBuffer(GLsizei(buffer.size()), buffer.data());
    gl->glRenderMode(GL_SELECT);
    gl->glInitNames();
    // glLoadName replaces the top of the name stack, so one entry must be pushed before the passes
    // load names into it.
    gl->glPushName(0);

    gl->glMatrixMode(GL_PROJECTION);
    gl->glPushMatrix();
    gl->glLoadIdentity();
    // The pick region, then the view's own volume with its far plane a margin beyond the
    // z = 0 plane (a primitive exactly on the far plane reads depth 0 on some drivers).
    const double cx = (region.left + region.right) / 2.0, cy = (region.bottom + region.top) / 2.0;
    // Scales the pick region up to fill clip space and moves its centre to the origin, in
    // column-major order. With w = 800 and cx = 400 the x translation is 0; with cx = 0 it is 800
    // / kPickRegionSize.
    ViewMatrix pick = identityMatrix();
    pick[0] = w / double(kPickRegionSize);
    pick[5] = h / double(kPickRegionSize);
    pick[12] = (w - 2.0 * cx) / kPickRegionSize;
    pick[13] = (h - 2.0 * cy) / kPickRegionSize;
    // Multiplied before the ortho matrix, so the region scaling acts on the projected coordinates.
    gl->glMultMatrixd(pick.data());
    OrthoVolume volume = orthoVolume(visMode, viewAspect(w, h), zoom, cameraDistance);
    volume.farPlane += 1.0;
    gl->glMultMatrixd(orthoMatrix(volume).data());
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPushMatrix();
    gl->glLoadIdentity();
    // The view's own model-view matrix, so picked positions match the frame.
    gl->glMultMatrixd(modelViewMatrix(*this).data());

    if (kind == PickEntities)
        drawEntityPickPass(candidates);
    else if (kind == PickRelationships)
        drawRelationshipPickPass(candidates);
    else
        drawScaffoldTubes(GL_SELECT);

    // Both matrices are popped before leaving selection mode, which leaves the normal frame's
    // matrices as they were.
    gl->glMatrixMode(GL_PROJECTION);
    gl->glPopMatrix();
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glPopMatrix();
    gl->glFlush();
    // Switching back to GL_RENDER ends selection and returns the number of hit records written to
    // the buffer.
    const GLint hits = gl->glRenderMode(GL_RENDER);
    checkGLError("oglwidget", __LINE__);
    // The record count and the buffer go to nearestHit, and its result is the index returned to
    // the caller.
    return ::nearestHit(hits, buffer.data(), int(buffer.size()));
}

// Returns an empty list when there is no data.
std::vector<int> OGLWidget::visibleEntityIndices() const
{
    std::vector<int> out;
    if (erData)
        for (int i = 0; i < erData->entityCount(); ++i)
            if (erData->entityList[size_t(i)]->isVisible())
                out.push_back(i);
    return out;
}

std::vector<int> OGLWidget::visibleRelationshipIndices() const
{
    std::vector<int> out;
    if (erData)
        for (int i = 0; i < erData->relationshipCount(); ++i) {
            const Relationship* r = erData->relationshipList[size_t(i)];
            // Monogons (cardinality 1) are left out while they are hidden. gridCandidates applies
            // the same filter, so the two must change together.
            if (r->isVisible() && !(hideMonogons && r->getCardinality() == 1))
                out.push_back(i);
        }
    return out;
}

// Clearing both grids makes the next gridCandidates call rebuild them. Every move below calls this
// because the elements' screen boxes change.
void OGLWidget::invalidatePickGrid()
{
    entityPickGrid.clear();
    relationshipPickGrid.clear();
}

std::vector<int> OGLWidget::gridCandidates(PickKind kind, const PickRegion& region)
{
    const bool entities = kind == PickEntities;
    PickGrid& grid = entities ? entityPickGrid : relationshipPickGrid;
    PickGridKey& builtFor = entities ? entityPickGridKey : relationshipPickGridKey;
    const PickGridKey key = pickGridKey(*this, erData, nodeBoundaryWidth, polygonBoundaryWidth);
    // A grid is rebuilt on first use, after invalidation, or when the key computed from the view
    // and the boundary widths differs from the one it was built for.
    if (!grid.built() || !(key == builtFor)) {
        grid.build(entities ? entityScreenBoxes(*this, *erData, nodeBoundaryWidth)
                            : relationshipScreenBoxes(*this, *erData, polygonBoundaryWidth),
                   std::max(viewportWidth, 1), std::max(viewportHeight, 1));
        builtFor = key;
    }
    std::vector<int> found = grid.query(region);
    // A factor other than 1 means a highlight pulse is in progress.
    if (highlightFactor != 1.0) {
        // The pulse draws the selected elements (and the members of selected relationships)
        // away from their bounds: they are drawn wherever they are.
        const auto add = [&found](const auto& list, const auto* element) {
            const int i = element->getIndex();
            if (i >= 0 && size_t(i) < list.size() && list[size_t(i)] == element)
                found.push_back(i);
        };
        // Entity picks add the members of selected relationships, because highlightedPosition
        // moves them about the relationship centre. Relationship picks add the selected
        // relationships themselves.
        for (const Relationship* r : selectedRelationshipList) {
            if (!entities)
                add(erData->relationshipList, r);
            else
                for (const Entity* e : r->entities)
                    add(erData->entityList, e);
        }
        if (entities)
            for (const Entity* e : selectedEntityList)
                add(erData->entityList, e);
        // The grid results and the added elements can overlap. Sorting and removing duplicates
        // draws each element once, in ascending index order.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }
    // Visibility is read at the pick, so filters need no new grid.
    std::vector<int> out;
    for (int i : found) {
        if (entities) {
            if (erData->entityList[size_t(i)]->isVisible())
                out.push_back(i);
        } else {
            const Relationship* r = erData->relationshipList[size_t(i)];
            if (r->isVisible() && !(hideMonogons && r->getCardinality() == 1))
                out.push_back(i);
        }
    }
    return out;
}

// Draws only in selection mode; any other render mode does nothing.
void OGLWidget::pickEntitiesPass(GLenum renderMode)
{
    if (renderMode == GL_SELECT)
        drawEntityPickPass(visibleEntityIndices());
}

void OGLWidget::pickRelationshipsPass(GLenum renderMode)
{
    if (renderMode == GL_SELECT)
        drawRelationshipPickPass(visibleRelationshipIndices());
}

// The pick passes draw through the scene's own element calls, one element per name, so a
// pick hits what the frame shows (spheres at the entity's own z, without the frame's lift).
void OGLWidget::drawEntityPickPass(const std::vector<int>& indices)
{
    GLFunctions* gl = glFunctions;
    // Point size and colour are set once, before all elements are drawn.
    gl->glPointSize(10.0f);
    gl->glColor3f(1.0f, 0.0f, 0.0f);
    beginScenePass();
    // Each element's name is loaded before it is drawn, and the scene is flushed before the next
    // name replaces it, so its primitives are recorded under its own index.
    for (int i : indices) {
        gl->glLoadName(GLuint(i));
        drawEntity(erData->entityList[size_t(i)], 0.0);
        flushScene();
    }
    gl->glFinish();
}

void OGLWidget::drawRelationshipPickPass(const std::vector<int>& indices)
{
    beginScenePass();
    for (int i : indices) {
        glFunctions->glLoadName(GLuint(i));
        drawRelationship(erData->relationshipList[size_t(i)]);
        flushScene();
    }
    glFunctions->glFinish();
}

// ---------------------------------------------------------------------------------------------
// Selection operations that need the view's data

void OGLWidget::selectInLasso()
{
    // Passes the view's data to the shared selection code.
    ViewSelection::selectInLasso(erData);
}

void OGLWidget::collectScaffolds()
{
    ViewSelection::collectScaffolds(erData);
}

void OGLWidget::clearRulers()
{
    rulers.clear();
}

void OGLWidget::clearAngles()
{
    angles.clear();
}

// ---------------------------------------------------------------------------------------------
// Screen-to-world moves

Point3 OGLWidget::worldPointAt(int x, int y) const
{
    // The world point is flattened onto the z = 0 plane, where the 2D layout lies.
    Point3 p = pixelToWorld(x, y);
    p.z = 0.0;
    return p;
}

void OGLWidget::moveEntityByPixels(Entity* e, double dx, double dy)
{
    if (!e)
        return;
    // The same pixel delta gives a different world delta at each zoom, so it is converted from the
    // current view.
    const Point2 d = dragDelta(*this, dx, dy);
    e->setLocXY(e->x + d.x, e->y + d.y, true, true);
    invalidatePickGrid();
}

void OGLWidget::moveElementByPixels(Entity* e, double dx, double dy)
{
    if (!e)
        return;
    const Point2 d = dragDelta(*this, dx, dy);
    e->setLocXYZ(e->x + d.x, e->y + d.y, 0.0);
    invalidatePickGrid();
}

void OGLWidget::moveRelationshipByPixels(Relationship* r, double dx, double dy)
{
    if (!r)
        return;
    const Point2 d = dragDelta(*this, dx, dy);
    r->translate(d.x, d.y, true, true);
    invalidatePickGrid();
}

// Needs a first and a last point. The curve is rebuilt from those two and the dragged control
// point, so any points in between are replaced. For example, 10 points become the smoothed result
// of 3.
void OGLWidget::moveScaffoldPoint(Scaffold* scaffold, int x, int y)
{
    if (!scaffold || scaffold->points.size() < 2)
        return;
    // Qt's y grows downward and window coordinates grow upward, hence the flip.
    scaffold->controlPoint = windowToWorld(*this, x, viewportHeight - y);
    scaffold->controlPoint.z = 0.0;
    std::vector<Point3> points{scaffold->points.front(), scaffold->controlPoint, scaffold->points.back()};
    smoothPolylineChaikin(points);
    scaffold->points = points;
    invalidatePickGrid();
}

void OGLWidget::emitMouseLocation(int x, int y)
{
    // Sends the world coordinates under the cursor, with y flipped as in moveScaffoldPoint.
    const Point3 p = windowToWorld(*this, x, viewportHeight - y);
    emit mouseLocChanged(p.x, p.y);
}

void OGLWidget::setNormalizedMouse(int x, int y)
{
    const auto n = normalizedMouse(x, y, viewportWidth, viewportHeight);
    lastNormalizedMouse[0] = n[0];
    lastNormalizedMouse[1] = n[1];
}

// ---------------------------------------------------------------------------------------------
// Mouse

void OGLWidget::mousePressEvent(QMouseEvent* event)
{
    // Both positions are stored: lastMousePos gives each move's delta, and pressMousePos tells a
    // click from a drag.
    const int x = event->x(), y = event->y();
    lastMousePos = event->pos();
    pressMousePos = event->pos();
    setNormalizedMouse(x, y);
    // Resetting this lets a press refused during a run print its error once, not on every move
    // event.
    reportedRunRefusal = false;
    // Outside the 2D view, or without data, a press only repaints.
    if (visMode != VIS_2D || !erData) {
        update();
        return;
    }
    const Qt::MouseButtons buttons = event->buttons();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const auto changed = [this] { emit selectedElementsChanged(static_cast<VISTYPE>(visType)); };

    // Adding an entity is an edit, so it is refused while a run is active. Otherwise the pick grid
    // is cleared and the host is told the data changed.
    if (buttons == Qt::LeftButton && mouseAction == ACTION_ADD_ENTITY) {
        if (!refusesEditWhileRunning("Add Entity")) {
            Entity* e = erData->addEntityAt(worldPointAt(x, y));
            e->resetLabel();
            invalidatePickGrid();
            viewHost().ERDataChanged(true);
        }
    } else if (buttons == Qt::LeftButton && mouseAction == ACTION_SELECT) {
        // With Ctrl, a lasso press extends the current lasso without clearing the selection, and
        // entity or relationship picks toggle instead of replacing.
        if (ctrl) {
            if (selectionMode == SELECT_LASSO) {
                // dragState 0 means no lasso is open: the first Ctrl press starts one, and later
                // presses only add points.
                if (dragState == 0) {
                    clearLasso();
                    dragState = 1;
                }
                addLassoPoint(worldPointAt(x, y));
            } else if (selectionMode == SELECT_ENTITY) {
                const int hit = pickEntity(x, y, true);
                if (hit >= 0) {
                    toggleEntitySelection(erData->entityList[size_t(hit)]);
                    changed();
                }
            } else if (selectionMode == SELECT_RELATIONSHIP) {
                const int hit = pickRelationship(x, y, true);
                if (hit >= 0) {
                    toggleRelationshipSelection(erData->relationshipList[size_t(hit)]);
                    changed();
                }
            }
        } else if (selectionMode == SELECT_RULER) {
            // Both ends start at the press point, so the ruler has zero length until dragged.
            if (dragState == 0) {
                const Point3 p = worldPointAt(x, y);
                rulerStart[0] = rulerEnd[0] = p.x;
                rulerStart[1] = rulerEnd[1] = p.y;
                dragState = 1;
            }
        } else if (selectionMode == SELECT_ANGLE) {
            // The first press puts all three angle points at the press point. The release then
            // sets points 1 and 2, and the next press sets point 2. For example, press at A,
            // release at B, press at C gives points A, B, C.
            const Point3 p = worldPointAt(x, y);
            if (dragState == 0) {
                for (auto& point : anglePoints) {
                    point[0] = p.x;
                    point[1] = p.y;
                }
                dragState = 1;
            }
            const int which = angleStage ? 2 : 1;
            anglePoints[which][0] = p.x;
            anglePoints[which][1] = p.y;
        } else if (selectionMode == SELECT_LASSO) {
            // A press with Shift alone neither clears nor adds to the lasso.
            if (mods != Qt::ShiftModifier) {
                if (dragState == 0) {
                    clearLasso();
                    const bool hadSelection = !selectedEntityList.empty() || !selectedRelationshipList.empty();
                    clearSelectedEntities();
                    clearSelectedRelationships();
                    dragState = 1;
                    // No signal until the lasso closes (the other view keeps its mirror), but the
                    // panel follows the cleared selection: should the lasso never close, it
                    // shows no elements that are no longer selected.
                    if (hadSelection)
                        showSelectedElementInfo();
                }
                addLassoPoint(worldPointAt(x, y));
            }
        } else if (selectionMode == SELECT_ENTITY) {
            const int hit = pickEntity(x, y, true);
            if (hit >= 0) {
                selectOnlyEntity(erData->entityList[size_t(hit)]);
                changed();
            }
        } else if (selectionMode == SELECT_RELATIONSHIP) {
            const int hit = pickRelationship(x, y, true);
            if (hit >= 0) {
                selectOnlyRelationship(erData->relationshipList[size_t(hit)]);
                changed();
            }
        } else if (selectionMode == SELECT_SCAFFOLD_POINT) {
            // A miss stores -1, which turns off scaffold dragging in mouseMoveEvent.
            selectedScaffoldIndex = pickScaffoldPoint(x, y);
        }
    } else if (buttons == Qt::RightButton && selectionMode == SELECT_RELATIONSHIP) {
        // Returns without a repaint unless exactly one relationship is selected, since the picked
        // entity is chosen within that relationship.
        if (selectedRelationshipList.size() != 1)
            return;
        const int hit = pickEntity(x, y, true);
        if (hit >= 0)
            selectEntityInRelationship(erData->entityList[size_t(hit)]);
    }
    update();
}

void OGLWidget::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->x(), y = event->y();
    const Qt::MouseButtons buttons = event->buttons();
    // Both tooltips can be shown for one move; when both hit, the entity tooltip is shown last.
    if (erData && visMode == VIS_2D) {
        if (showRelationshipTips) {
            const int hit = pickRelationship(x, y, false);
            if (hit >= 0) {
                showElementTooltip(erData->relationshipList[size_t(hit)], nullptr, event->pos());
                update();
            }
        }
        if (showEntityTips) {
            const int hit = pickEntity(x, y, false);
            if (hit >= 0) {
                showElementTooltip(nullptr, erData->entityList[size_t(hit)], event->pos());
                update();
            }
        }
    }
    // A right drag pans; the position is stored first so the next event's delta starts here.
    if (buttons == Qt::RightButton) {
        lastMousePos = event->pos();
        emitMouseLocation(x, y);
        panDrag(x, y);
    }
    // Only a left drag goes on; other buttons return, and only a right drag repaints.
    if (buttons != Qt::LeftButton) {
        if (buttons == Qt::RightButton)
            update();
        return;
    }
    // The delta is measured from the previous event, and the position is stored at once, so each
    // move applies only its own step.
    const double dx = x - lastMousePos.x();
    const double dy = y - lastMousePos.y();
    lastMousePos = event->pos();
    emitMouseLocation(x, y);
    if (visMode == VIS_TRACKBALL) {
        trackballDrag(x, y);
    } else if (visMode == VIS_2D && erData) {
        // A move event at the exact press position moves nothing, so a click does not nudge the
        // selection.
        if (event->pos() == pressMousePos && (mouseAction == ACTION_SELECT || mouseAction == ACTION_MOVE))
            return;
        // Only drags that move elements are edits; measuring and an empty selection are not.
        const bool movesElements =
            ((selectionMode == SELECT_ENTITY || (selectionMode == SELECT_LASSO && dragState == 0)) &&
             !selectedEntityList.empty()) ||
            (selectionMode == SELECT_RELATIONSHIP && !selectedRelationshipList.empty()) ||
            (selectionMode == SELECT_SCAFFOLD_POINT && selectedScaffoldIndex >= 0);
        // Measuring, drawing a lasso, or dragging with nothing to move is not an edit, so it runs
        // during an optimization. refusesEditWhileRunning is only called when elements would move.
        if (mouseAction == ACTION_SELECT && (!movesElements || !refusesEditWhileRunning("Move")))
            dragInSelectMode(x, y, dx, dy);
        else if (mouseAction == ACTION_MOVE && !refusesEditWhileRunning("Move"))
            dragInMoveMode(dx, dy);
    }
    update();
}

bool OGLWidget::refusesEditWhileRunning(const char* action)
{
    // Returns true while a run is active. The error is printed once per press; mousePressEvent
    // clears the flag.
    if (!viewHost().runActive())
        return false;
    if (!reportedRunRefusal)
        printError("%s is refused while an optimization is running", action);
    reportedRunRefusal = true;
    return true;
}

void OGLWidget::dragInSelectMode(int x, int y, double dx, double dy)
{
    if (selectionMode == SELECT_RULER) {
        if (dragState == 1) {
            const Point3 p = worldPointAt(x, y);
            rulerEnd[0] = p.x;
            rulerEnd[1] = p.y;
        }
    } else if (selectionMode == SELECT_ANGLE) {
        if (dragState == 1) {
            const Point3 p = worldPointAt(x, y);
            // Before the first release (stage false), points 1 and 2 both follow the cursor; after
            // it, only point 2 does.
            for (int k = angleStage ? 2 : 1; k <= 2; ++k) {
                anglePoints[k][0] = p.x;
                anglePoints[k][1] = p.y;
            }
        }
    } else if (selectionMode == SELECT_ENTITY || (selectionMode == SELECT_LASSO && dragState == 0)) {
        for (Entity* e : selectedEntityList)
            moveEntityByPixels(e, dx, dy);
    } else if (selectionMode == SELECT_RELATIONSHIP) {
        // An entity shared by several selected relationships is moved once. Then each selected
        // relationship and its neighbours is updated once, after all moves are done.
        std::unordered_set<Entity*> seenEntities;
        std::vector<Entity*> entities;
        for (Relationship* r : selectedRelationshipList)
            for (Entity* e : r->entities)
                appendOnce(entities, seenEntities, e);
        for (Entity* e : entities)
            moveElementByPixels(e, dx, dy);
        std::unordered_set<Relationship*> seen;
        std::vector<Relationship*> update;
        for (Relationship* r : selectedRelationshipList) {
            appendOnce(update, seen, r);
            for (Relationship* a : r->adjacentRelationships)
                appendOnce(update, seen, a);
        }
        for (Relationship* r : update)
            r->update(true, true);
    } else if (selectionMode == SELECT_SCAFFOLD_POINT) {
        // The index is checked against the list, which may have changed since the pick.
        if (selectedScaffoldIndex >= 0 && selectedScaffoldIndex < int(scaffoldList.size()))
            moveScaffoldPoint(scaffoldList[size_t(selectedScaffoldIndex)], x, y);
    }
}

void OGLWidget::dragInMoveMode(double dx, double dy)
{
    std::unordered_set<Entity*> seenEntities;
    std::unordered_set<Relationship*> seen;
    std::vector<Entity*> entities;
    std::vector<Relationship*> relationships;
    // With nothing selected, a move drag shifts the whole layout.
    if (selectedEntityList.empty() && selectedRelationshipList.empty()) {
        entities = erData->entityList;
        relationships = erData->relationshipList;
    } else {
        // Selected entities bring their relationships along. Selected relationships bring their
        // members, themselves and their adjacent relationships. Each element appears once.
        for (Entity* e : selectedEntityList) {
            appendOnce(entities, seenEntities, e);
            for (Relationship* r : e->relationships)
                appendOnce(relationships, seen, r);
        }
        for (Relationship* r : selectedRelationshipList) {
            for (Entity* e : r->entities)
                appendOnce(entities, seenEntities, e);
            appendOnce(relationships, seen, r);
            for (Relationship* a : r->adjacentRelationships)
                appendOnce(relationships, seen, a);
        }
    }
    // One delta for all: the view does not change during the step.
    const Point2 d = dragDelta(*this, dx, dy);
    for (Entity* e : entities)
        e->setLocXYZ(e->x + d.x, e->y + d.y, 0.0);
    // Relationships are updated only after every entity has moved, so they see the final
    // positions.
    for (Relationship* r : relationships)
        r->update(true, true);
    invalidatePickGrid();
}

void OGLWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const int x = event->x(), y = event->y();
    lastMousePos = event->pos();
    // Only a left release in the 2D select action, after a drag that set dragState to 1, ends a
    // ruler or an angle stage.
    if (event->button() == Qt::LeftButton && visMode == VIS_2D && mouseAction == ACTION_SELECT && dragState == 1) {
        const Point3 p = worldPointAt(x, y);
        if (selectionMode == SELECT_RULER) {
            rulerEnd[0] = p.x;
            rulerEnd[1] = p.y;
            // The ruler is committed with the release point as its end, and the next press starts
            // a new one.
            rulers.push_back(Ruler{rulerStart[0], rulerStart[1], rulerEnd[0], rulerEnd[1]});
            dragState = 0;
        } else if (selectionMode == SELECT_ANGLE) {
            // The second release commits the angle and resets both the stage and the drag state.
            // The first release only fixes point 1 and moves on to stage two.
            if (angleStage) {
                anglePoints[2][0] = p.x;
                anglePoints[2][1] = p.y;
                angles.push_back(AngleMark{Point2{anglePoints[0][0], anglePoints[0][1]},
                                           Point2{anglePoints[1][0], anglePoints[1][1]},
                                           Point2{anglePoints[2][0], anglePoints[2][1]}});
                dragState = 0;
                angleStage = false;
            } else {
                for (int k = 1; k <= 2; ++k) {
                    anglePoints[k][0] = p.x;
                    anglePoints[k][1] = p.y;
                }
                angleStage = true;
            }
        }
    }
    update();
}

void OGLWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    const auto changed = [this] { emit selectedElementsChanged(static_cast<VISTYPE>(visType)); };
    if (event->button() == Qt::LeftButton) {
        if (mouseAction == ACTION_SELECT && selectionMode == SELECT_LASSO) {
            // The lasso is closed before selecting, so a later drag moves the selection instead of
            // adding lasso points.
            dragState = 0;
            try {
                selectInLasso();
            } catch (const std::bad_alloc&) {
                // The entities toggled so far stay toggled: the panel and the other view follow
                // them, and the event loop says the lasso stopped.
                changed();
                update();
                // The exception is passed on after the signal and the repaint.
                throw;
            }
            changed();
        } else if (mouseAction == ACTION_SELECT && selectionMode == SELECT_ENTITY) {
            clearSelectedEntities();
            changed();
        } else if (mouseAction == ACTION_SELECT && selectionMode == SELECT_RELATIONSHIP) {
            clearSelectedRelationships();
            changed();
        } else if (mouseAction == ACTION_MOVE) {
            // In the move action, a double click empties the lasso and the selection, so the next
            // move drag shifts the whole layout.
            dragState = 0;
            clearLasso();
            clearSelectedEntities();
            clearSelectedRelationships();
            // No signal here (the other view keeps its mirror), but the panel is emptied.
            showSelectedElementInfo();
        }
    } else if (event->button() == Qt::RightButton) {
        // A right double click clears every selection, lasso, convex polygon and measurement, and
        // tells the other view.
        dragState = 0;
        clearLasso();
        clearSelectedEntities();
        clearSelectedRelationships();
        clearSubSelectedEntities();
        clearConvexPolygon();
        clearRulers();
        clearAngles();
        changed();
    }
    update();
}

// ---------------------------------------------------------------------------------------------
// Information panel

void OGLWidget::showSelectedElementInfo()
{
    // Without a panel, nothing is shown.
    if (!infoPanel)
        return;
    // The whole text at once, and no more of it than the panel keeps: on dense data a
    // selection's text runs to millions of lines.
    try {
        // The panel's bound is passed in, so the text is cut to what the panel keeps before it is
        // built whole.
        infoPanel->showInfo(
            selectionInfoText(selectedEntityList, selectedRelationshipList, erData, infoPanel->infoBound()));
    } catch (const std::bad_alloc&) {
        // An empty panel names nothing that is no longer selected; an old text would.
        infoPanel->showInfo(InfoText{});
        printError("not enough memory to show the details of the selection");
    }
}

void OGLWidget::printEntityInfo(Entity* e)
{
    if (!infoPanel || !e)
        return;
    // Lines are appended to what the panel already shows, not put in its place.
    for (const std::string& line : entityInfoLines(*e, erData))
        infoPanel->appendInfo(line);
}

void OGLWidget::printRelationshipInfo(Relationship* r)
{
    if (!infoPanel || !r)
        return;
    for (const std::string& line : relationshipInfoLines(*r, erData))
        infoPanel->appendInfo(line);
}

// ---------------------------------------------------------------------------------------------
// Highlight pulse: a scale the drawing applies; the data never changes.

double OGLWidget::entityHighlightScale(const Entity* e) const
{
    // A selected entity gets the factor, and gets it once more if any of its relationships is
    // selected. With a factor of 1.25, a selected entity in a selected relationship scales by
    // 1.5625.
    if (highlightFactor == 1.0 || !e)
        return 1.0;
    double s = e->isSelected() ? highlightFactor : 1.0;
    for (const Relationship* r : e->relationships)
        if (r->isSelected()) {
            s *= highlightFactor;
            break;
        }
    return s;
}

double OGLWidget::relationshipHighlightScale(const Relationship* r) const
{
    // A null or unselected relationship keeps scale 1.
    return r && r->isSelected() ? highlightFactor : 1.0;
}

Point3 OGLWidget::highlightedPosition(const Entity* e) const
{
    // Each selected relationship with two or more members moves the entity away from its centre,
    // one after another. With centre (0, 0), point (2, 0) and factor 1.25, the result is (2.5, 0).
    Point3 p = e->getLoc();
    if (highlightFactor == 1.0)
        return p;
    for (const Relationship* r : e->relationships) {
        // A monogon grows about its entity, which stays where it is.
        if (!r->isSelected() || r->getCardinality() < 2)
            continue;
        const Point3 c = r->getCenter();
        p.x = c.x + highlightFactor * (p.x - c.x);
        p.y = c.y + highlightFactor * (p.y - c.y);
    }
    return p;
}

void OGLWidget::Highlight_selectedElementsOneFrame(double factor)
{
    // Non-finite and non-positive factors are ignored, so the factor stays positive and finite.
    if (!std::isfinite(factor) || factor <= 0.0)
        return;
    highlightFactor *= factor;
    // Pulses multiply to 1 in total; rounding must not leave the picture a little off.
    if (std::abs(highlightFactor - 1.0) < 1e-9)
        highlightFactor = 1.0;
}

void OGLWidget::Highlight_selectedElementsOnce()
{
    // Events run between the frames and may close the view.
    QPointer<OGLWidget> self(this);
    // Twelve frames at 1.25 grow the factor to about 14.55, and twelve frames at 0.8 bring it
    // back, since 1.25 × 0.8 = 1.
    for (double factor : {1.25, 0.8})
        for (int frame = 0; frame < 12; ++frame) {
            // Events are handled before every frame, and the pulse stops if the widget was
            // destroyed meanwhile.
            QCoreApplication::processEvents();
            if (!self)
                return;
            Highlight_selectedElementsOneFrame(factor);
            // repaint draws at once, so each frame is shown before the next factor is applied.
            repaint();
        }
}

void OGLWidget::highlightFourTimes()
{
    // Four pulses are scheduled, one second apart. Each timer uses the widget as its context, so
    // Qt drops any still pending when the widget is destroyed.
    for (int ms : {0, 1000, 2000, 3000})
        QTimer::singleShot(ms, this, &OGLWidget::Highlight_selectedElementsOnce);
}

void OGLWidget::showElementTooltip(const Relationship* r, const Entity* e, const QPoint& pos)
{
    // When both elements are given, the entity's text is shown.
    showTooltip(e ? entityTooltipText(e) : relationshipTooltipText(r), pos);
}
