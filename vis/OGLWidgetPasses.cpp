// The scene passes: the prime scene, the composed dual scenes, the element passes they are
// made of, the scaffold tubes offered for dragging, the light glyphs and the passes kept for
// the bipartite form and node graphs.

#include "vis/OGLWidget.h"

#include "elements/Bipartite.h"
#include "elements/ElementGeometry.h"
#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "vis/ViewHost.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A linear search, run once per member pair in drawRelationshipOutline.
bool contains(const std::vector<Entity*>& list, const Entity* e)
{
    return std::find(list.begin(), list.end(), e) != list.end();
}

// Drops z so that fills, lines and discs lie in the plane z = 0.
Point3 flat(const Point3& p)
{
    return Point3{p.x, p.y, 0.0};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Prime scene

void OGLWidget::drawPrimeScene()
{
    // Reports restart each frame before the null check, so a frame without data still clears them.
    hullReports.beginFrame(erData);
    if (!erData)
        return;
    const MainWindowSettings& s = mainSettings();
    beginScenePass();
    // With selectedRelationshipsLast on, selected shapes are drawn after all the others, so they
    // show on top.
    std::vector<Relationship*> putAside;
    for (Relationship* r : erData->relationshipList) {
        if (!r || !r->isVisible())
            continue;
        if (selectedRelationshipsLast && r->isSelected())
            putAside.push_back(r);
        else
            drawRelationship(r);
    }
    for (Relationship* r : putAside)
        drawRelationship(r);

    // Example: 10 relationships, width 2 and vertex size 1 give a lift of 10 * 2 * 0.05 * 1 = 1.0.
    // A lift of 0 makes drawEntity use each entity's own z instead.
    const double zLift = s.drawEdgeCylindersWithoutCrossing
                             ? erData->relationshipCount() * polygonBoundaryWidth * 0.05 * g_vertexSize
                             : 0.0;
    // Entities come after all relationships, so their bodies cover polygon edges and corners.
    for (Entity* e : erData->entityList) {
        if (!e || !e->isVisible())
            continue;
        drawEntity(e, zLift);
        if (s.showEachVertexPrincipleDirections && e->isSelected())
            drawEntityPrincipalBox(e);
    }
    if (s.showPolygonGraph)
        drawPolygonGraph(erData);
    if (s.drawPolygonDirectedGraph)
        drawGraph(erData->relationshipGraph);
    flushScene();
}

void OGLWidget::drawRelationship(Relationship* r)
{
    if (!r)
        return;
    const double pulse = relationshipHighlightScale(r);
    if (pulse == 1.0) {
        drawRelationshipShape(r);
        return;
    }
    // The pulse grows the shape about the relationship's centre (a monogon about its entity,
    // so the loop stays on it); its tubes, lines and heights keep their size.
    const Entity* e = r->getCardinality() == 1 ? r->getEntity(0) : nullptr;
    const Point3 pivot = e ? e->getLoc() : r->getCenter();
    scene.setShapeScale(pulse, pivot.x, pivot.y);
    drawRelationshipShape(r);
    // The scale is reset to 1, so later shapes in the pass are not grown.
    scene.setShapeScale(1.0, 0.0, 0.0);
}

void OGLWidget::drawRelationshipShape(Relationship* r)
{
    // Outline mode replaces every other part of the shape, decals included.
    if (drawRelationshipOutlines) {
        drawRelationshipOutline(r);
        return;
    }
    const MainWindowSettings& s = mainSettings();
    const int card = r->getCardinality();
    if (card == 1 && hideMonogons)
        return;
    // A binary relationship is drawn as a line through drawDigon unless digons are chosen in the
    // settings; monogons and larger ones become polygons.
    if (card != 2 || s.visualizeBinaryRelationshipsWithDigon)
        drawPolygon(r, false);
    else
        drawDigon(r);
    if (s.drawPolygonObserver)
        drawRelationshipObserver(r);
    if (s.drawPolygonCenter)
        drawRelationshipCenter(r);
    // The decal radius depends on cardinality: the monogon size, the digon bulge, or the distance
    // from the centre to the polygon.
    if (showRelationshipDecal && !decalTextures.empty()) {
        const GLuint decal = decalTextures.front();
        if (card == 1) {
            const Point3 o = r->getObserver();
            drawTexturedDisc(decal, o.x, o.y, r->getMonogonSize(), 50);
        } else if (card == 2) {
            const Point3 c = r->getCenter();
            drawTexturedDisc(decal, c.x, c.y, r->getDigonBulge(), 50);
        } else {
            const Point3 c = r->getCenter();
            drawTexturedDisc(decal, c.x, c.y, distancePointToPolygon(c, r->entityList()), 50);
        }
    }
}

void OGLWidget::drawRelationshipObserver(Relationship* r)
{
    if (r)
        drawFilledDisc(flat(r->getObserver()), g_vertexSize / 2.0, ColorRGBA{1.0, 1.0, 0.0, 1.0});
}

void OGLWidget::drawRelationshipCenter(Relationship* r)
{
    if (r)
        drawFilledDisc(flat(r->getCenter()), g_vertexSize / 2.0, ColorRGBA{1.0, 0.0, 1.0, 1.0});
}

void OGLWidget::drawPolygon(Relationship* r, bool fillOnly)
{
    if (!r)
        return;
    const MainWindowSettings& s = mainSettings();
    const ColorRGBA c = r->getColor();
    const bool selected = r->isSelected();
    const ColorRGBA fill = polygonFillColor(c, selected, s.drawSelectedPolygonWithRed, fillOnly);
    const ColorRGBA outline = polygonOutlineColor(c, selected, s.drawSelectedPolygonWithRedBoundary);

    if (s.drawPolygonFills) {
        // With either reorder setting, each scaffold is fanned from the observer; otherwise the
        // members form a fan from the first one. Five members give triangles (0,1,2), (0,2,3) and
        // (0,3,4). Fewer than three members give none.
        if (s.reorderPolygonByGeometryCenter || s.reorderPolygonByRandomVertexInConvexHull) {
            const Point3 o = flat(r->getObserver());
            for (const Scaffold& sc : r->scaffolds) {
                if (s.drawPolygonWithPlaneShading)
                    scene.litFan(o, sc.points, fill, cylinderShininess);
                else
                    scene.fan(o, sc.points, fill);
            }
        } else {
            const auto& members = r->entityList();
            for (size_t k = 1; k + 1 < members.size(); ++k)
                scene.triangle(flat(members[0]->getLoc()), flat(members[k]->getLoc()),
                               flat(members[k + 1]->getLoc()), fill);
        }
    }
    // fillOnly stops after the fill, with no outline or hull.
    if (fillOnly)
        return;

    if (s.drawPolygonBoundaries) {
        const int width = polygonOutlineWidth(polygonBoundaryWidth, selected);
        const double zOffset =
            outlineHeight(r->getIndex(), polygonBoundaryWidth, g_vertexSize, s.drawEdgeCylindersWithoutCrossing);
        // Raising cameraDistance here changes sceneKey, which is why recordScene checks it after
        // the passes.
        if (zOffset > cameraDistance) {
            cameraDistance *= 2.0;
            printError("out of z range, and z offset is changed %f", cameraDistance);
        }
        if (r->getCardinality() == 1) {
            Entity* e = r->getEntity(0);
            const Point3 at = e ? e->getLoc() : r->getObserver();
            // A monogon whose size differs from the global size uses its own tube, rebuilt when
            // invalid or missing. The others share one template.
            if (std::abs(r->getMonogonSize() - g_monogonSize) > 1e-8) {
                if (!r->tubeValid || !r->monogonTube)
                    r->buildMonogonTube(polygonBoundaryWidth);
                drawPipe(r->getMonogonPipe(), at.x, at.y, r->getMonogonRotation(), outline, zOffset);
            } else {
                drawMonogonTemplate(at, r->getMonogonRotation(), outline, zOffset);
            }
        } else {
            for (const Scaffold& sc : r->scaffolds)
                drawScaffold(sc, outline, width, zOffset);
        }
    }

    if (s.drawPolygonConvexHull && r->getCardinality() > 2) {
        const std::vector<Point3> hull = r->getConvexHull();
        if (hull.size() < 3) {
            // hullReports, reset at each frame's start, decides whether this report is printed.
            if (hullReports.note(r->getIndex()))
                printError("Wrong convex Hull of polygon %d", r->getIndex());
            return;
        }
        std::vector<Point3> loop;
        for (const Point3& p : hull)
            loop.push_back(flat(p));
        // currentLineWidth is set before the polyline; passes carry this width from one primitive
        // to the next.
        currentLineWidth = polygonBoundaryWidth;
        scene.polyline(loop, true, ColorRGBA{0.0, 1.0, 1.0, 1.0}, polygonBoundaryWidth);
    }
}

void OGLWidget::drawDigon(Relationship* r)
{
    if (!r || r->getCardinality() < 2)
        return;
    ColorRGBA colour{0.0, 0.0, 0.0, 0.7};
    // An unselected digon keeps the width passes carry; a selected one is green and 3 wider than
    // polygon boundaries.
    double width = currentLineWidth;
    if (r->isSelected()) {
        colour = ColorRGBA{0.0, 1.0, 0.0, 1.0};
        width = polygonBoundaryWidth + 3.0;
    }
    currentLineWidth = width;
    // A flagged first scaffold gives a curved polyline; otherwise a straight line joins the first
    // two entities.
    if (!r->scaffolds.empty() && r->scaffolds.front().flag) {
        scene.polyline(r->scaffolds.front().points, false, colour, width);
        return;
    }
    scene.line(flat(r->getEntity(0)->getLoc()), flat(r->getEntity(1)->getLoc()), colour, width);
}

void OGLWidget::drawRelationshipOutline(Relationship* r)
{
    if (!r)
        return;
    const std::vector<Entity*>& skip = viewHost().cliqueEdgeSkipList();
    const auto& members = r->entityList();
    currentLineWidth = polygonBoundaryWidth;
    // Joins every pair of members, n(n-1)/2 lines: four members give six. A pair is skipped only
    // when both of its members are in the skip list.
    for (size_t i = 0; i < members.size(); ++i)
        for (size_t j = i + 1; j < members.size(); ++j) {
            if (contains(skip, members[i]) && contains(skip, members[j]))
                continue;
            scene.line(members[i]->getLoc(), members[j]->getLoc(), r->getColor(), polygonBoundaryWidth);
        }
}

void OGLWidget::drawEntity(Entity* e, double zLift)
{
    if (!e)
        return;
    const MainWindowSettings& s = mainSettings();
    // The pulse scales the drawing only.
    const EntityLook look =
        entityLook(e->getColor(), e->size * entityHighlightScale(e), e->isSelected(), e->isSubSelected());
    const Point3 at = highlightedPosition(e);
    const Point3 body{at.x, at.y, zLift == 0.0 ? e->z : zLift};
    // When the boundary ring would cover the whole disc, the body is not drawn at all.
    if (scene.ringCoversDisc(look.radius, nodeBoundaryWidth, entityBoundaryColor[3]))
        ; // the boundary drawn next covers the body whole
    else if (s.drawNodesAsSphere)
        drawSphere(body, look.color, look.radius, sphereShininess);
    else if (s.drawNodeSphereShader)
        drawPhongSphere(body, look.color, look.radius);
    else
        drawFilledDisc(Point3{at.x, at.y, 0.0}, look.radius, look.color);
    const ColorRGBA boundary{entityBoundaryColor[0], entityBoundaryColor[1], entityBoundaryColor[2],
                             entityBoundaryColor[3]};
    drawCircleOutline(Point3{at.x, at.y, 0.0}, look.radius, boundary, nodeBoundaryWidth);
    // The cross goes through sceneGL with the width captured now, so a replay sets the same width
    // before drawing it.
    if (g_showUnoptimizableElements && !e->optimizable) {
        const float width = static_cast<float>(currentLineWidth);
        const double r = look.radius * 1.5;
        sceneGL([this, width, at, r] {
            glFunctions->glLineWidth(width);
            drawCross(at.x, at.y, r, ColorRGBA{1.0, 0.0, 0.0, 1.0}, 45.0);
        });
    }
}

void OGLWidget::drawPolygonGraph(ERData* data)
{
    if (!data)
        return;
    const auto& list = data->relationshipList;
    const int n = static_cast<int>(list.size());
    const ColorRGBA grey{0.5, 0.5, 0.5, 1.0};
    // Monogons are left out. Two relationships are joined by a grey line between their centres
    // when they share at least one entity.
    for (int i = 0; i < n; ++i) {
        if (list[static_cast<size_t>(i)]->getCardinality() == 1)
            continue;
        for (int j = i + 1; j < n; ++j) {
            if (list[static_cast<size_t>(j)]->getCardinality() == 1 || data->sharedEntityCount(i, j) < 1)
                continue;
            drawLine(list[static_cast<size_t>(i)]->getCenter(), list[static_cast<size_t>(j)]->getCenter(), grey, 2.0);
        }
    }
    // Every centre gets a black disc, monogons included.
    for (Relationship* r : list)
        drawFilledDisc(flat(r->getCenter()), 2.0 * g_vertexSize, ColorRGBA{0.0, 0.0, 0.0, 1.0});
}

void OGLWidget::drawGraph(Graph* graph)
{
    if (!graph)
        return;
    // Links first and nodes after, so node discs cover link ends.
    for (Link* link : graph->links)
        if (link && link->isVisible())
            drawGraphLink(link);
    for (Node* node : graph->nodes) {
        if (!node || !node->isVisible())
            continue;
        const Point3 at = flat(node->getRelationshipLoc());
        if (node->isSelected())
            drawFilledDisc(at, g_vertexSize * 1.5, ColorRGBA{1.0, 0.0, 1.0, 1.0});
        else
            drawFilledDisc(at, g_vertexSize, node->getColor());
    }
}

void OGLWidget::drawGraphLink(Link* link)
{
    if (!link || !link->first || !link->second)
        return;
    const Point3 a = link->first->getRelationshipLoc();
    const Point3 b = link->second->getRelationshipLoc();
    const double d = std::hypot(b.x - a.x, b.y - a.y);
    // Arrow heads are 5% of the link's length in the plane; selected links are green and 5 wide.
    if (link->isSelected())
        drawArrow(a, b, 5.0, ColorRGBA{0.0, 1.0, 0.0, 1.0}, 0.05 * d, 0.5, 20.0);
    else
        drawArrow(a, b, 2.0, link->getColor(), 0.05 * d, 0.5, 20.0);
}

// ---------------------------------------------------------------------------------------------
// Composed dual scenes

void OGLWidget::drawScaffoldFan(Relationship* r, bool edges, const ColorRGBA& colour)
{
    if (!r)
        return;
    const Point3 o = flat(r->getObserver());
    for (const Scaffold& sc : r->scaffolds)
        scene.fan(o, sc.points, colour);
    if (!edges)
        return;
    // Edges use 80% of the fill colour, fully opaque and two pixels wide.
    const ColorRGBA edge{0.8 * colour.r, 0.8 * colour.g, 0.8 * colour.b, 1.0};
    currentLineWidth = 2.0;
    for (const Scaffold& sc : r->scaffolds) {
        std::vector<Point3> line;
        for (const Point3& p : sc.points)
            line.push_back(flat(p));
        scene.polyline(line, false, edge, 2.0);
    }
}

void OGLWidget::drawScaffoldFanPlain(Relationship* r)
{
    if (!r)
        return;
    const auto& members = r->entityList();
    if (members.size() < 3) {
        drawScaffoldFan(r, false, r->getColor());
        return;
    }
    const Point3 o = flat(r->getObserver());
    // With three or more members, (k + 1) % size closes the ring: four members give (0,1), (1,2),
    // (2,3) and (3,0).
    for (size_t k = 0; k < members.size(); ++k)
        scene.triangle(o, flat(members[k]->getLoc()), flat(members[(k + 1) % members.size()]->getLoc()),
                       r->getColor());
}

namespace {

struct Ranges
{
    // Starting at the extremes means the first value replaces them; empty lists leave INT_MAX and
    // INT_MIN in place.
    int minCard = INT_MAX, maxCard = INT_MIN, minDegree = INT_MAX, maxDegree = INT_MIN;
};

Ranges rangesOf(const ERData& data)
{
    Ranges out;
    for (const Relationship* r : data.relationshipList) {
        out.minCard = std::min(out.minCard, r->getCardinality());
        out.maxCard = std::max(out.maxCard, r->getCardinality());
    }
    for (const Entity* e : data.entityList) {
        out.minDegree = std::min(out.minDegree, e->getDegree());
        out.maxDegree = std::max(out.maxDegree, e->getDegree());
    }
    return out;
}

} // namespace

void OGLWidget::composedSceneState()
{
    // Goes through sceneGL, so the state is also recorded and set again on every replay.
    sceneGL([this] {
        GLFunctions* gl = glFunctions;
        gl->glDisable(GL_DEPTH_TEST);
        gl->glShadeModel(GL_FLAT);
        gl->glEnable(GL_BLEND);
    });
}

void OGLWidget::drawComposedDualScene()
{
    if (!erData || !glTableReady)
        return;
    beginScenePass();
    composedSceneState();
    const Ranges range = rangesOf(*erData);
    // Prime fans are coloured by where a relationship's cardinality falls between the smallest and
    // largest cardinalities.
    for (Relationship* r : erData->relationshipList)
        if (r && r->isVisible()) {
            const double t = composedColorValue(r->getCardinality(), range.minCard, range.maxCard);
            drawScaffoldFan(r, false, primeColorGradient.colorAt(static_cast<float>(t), 0.8));
        }
    for (Entity* e : erData->entityList)
        if (e && e->isVisible()) {
            // Entities are white discs with outlines in their own colour, drawn over the prime
            // fans.
            drawFilledDisc(e->getLoc(), e->size, ColorRGBA{1.0, 1.0, 1.0, 1.0});
            drawCircleOutline(e->getLoc(), e->size, e->getColor(), 1.0);
        }
    for (Entity* e : erData->entityList) {
        if (!e || !e->isVisible())
            continue;
        Relationship* d = e->getDualElement();
        if (!d || (d->getCardinality() == 1 && hideMonogons))
            continue;
        // A dual relationship's cardinality is placed within the range of entity degrees.
        const double t = composedColorValue(d->getCardinality(), range.minDegree, range.maxDegree);
        drawScaffoldFan(d, drawDualScaffoldEdges, dualColorGradient.colorAt(static_cast<float>(t), 0.8));
    }
    for (Relationship* r : erData->relationshipList) {
        if (!r || !r->isVisible())
            continue;
        // Dual entities come last, so they sit on top of the dual fans.
        if (Entity* d = r->getDualElement())
            drawFilledDisc(d->getLoc(), d->size, d->getColor());
    }
    flushScene();
}

void OGLWidget::drawComposedDualSceneRegular()
{
    if (!erData || !glTableReady)
        return;
    hullReports.beginFrame(erData);
    beginScenePass();
    composedSceneState();
    for (Relationship* r : erData->relationshipList)
        if (r && r->isVisible())
            drawRelationship(r);
    for (Entity* e : erData->entityList)
        if (e && e->isVisible())
            drawEntity(e, 0.0);
    for (Entity* e : erData->entityList) {
        if (!e || !e->isVisible())
            continue;
        Relationship* d = e->getDualElement();
        if (!d || (d->getCardinality() == 1 && hideMonogons))
            continue;
        drawRelationship(d);
    }
    // Here the lift grows with the number of entities, not relationships as in drawPrimeScene, and
    // it applies only to the dual entities.
    const double zLift = mainSettings().drawEdgeCylindersWithoutCrossing
                             ? erData->entityCount() * polygonBoundaryWidth * 0.05 * g_vertexSize
                             : 0.0;
    for (Relationship* r : erData->relationshipList) {
        if (!r || !r->isVisible())
            continue;
        if (Entity* d = r->getDualElement())
            drawEntity(d, zLift);
    }
    flushScene();
}

// ---------------------------------------------------------------------------------------------
// Scaffold tubes and light glyphs

void OGLWidget::drawScaffoldTubes(GLenum renderMode)
{
    if (!glTableReady)
        return;
    beginScenePass();
    for (size_t i = 0; i < scaffoldList.size(); ++i) {
        if (!scaffoldList[i])
            continue;
        // In GL_SELECT mode each tube carries its index in scaffoldList as its name, so a hit
        // gives that index directly.
        if (renderMode == GL_SELECT)
            glFunctions->glLoadName(static_cast<GLuint>(i));
        drawScaffold(*scaffoldList[i], ColorRGBA{1.0, 0.0, 1.0, 1.0}, 2.0, 0.0);
        // A flush per tube issues its geometry while its own name is loaded; glFinish waits for it
        // before the next tube.
        flushScene();
        glFunctions->glFinish();
    }
}

void OGLWidget::drawLightGlyphs(double radius)
{
    if (!glTableReady)
        return;
    beginScenePass();
    const LightSource* lights[2] = {&light0, &light1};
    const ColorRGBA colours[2] = {{1.0, 0.0, 0.0, 1.0}, {1.0, 0.5, 0.0, 1.0}};
    // Only enabled lights get a sphere: light0 red, light1 orange.
    for (int i = 0; i < 2; ++i)
        if (lights[i]->enabled)
            drawSphere(Point3{lights[i]->position[0], lights[i]->position[1], lights[i]->position[2]}, colours[i],
                       radius, 30.0);
    flushScene();
}

// ---------------------------------------------------------------------------------------------
// Bipartite form and node graphs

void OGLWidget::drawBipartiteScene()
{
    // Reports restart before the null check, as in drawPrimeScene.
    bipartiteReports.beginFrame(erData);
    if (!erData || !glTableReady)
        return;
    glFunctions->glEnable(GL_BLEND);
    glFunctions->glShadeModel(GL_SMOOTH);
    beginScenePass();
    for (Relationship* r : erData->relationshipList) {
        if (!r || !r->isVisible())
            continue;
        if (r->getCardinality() != 2) {
            if (bipartiteReports.note(r->getIndex()))
                printError("Incorrect Bipartite data, other than digon exits");
            continue;
        }
        const ColorRGBA a = r->getEntity(0)->getColor(), b = r->getEntity(1)->getColor();
        const std::vector<Point3> points = r->scaffolds.empty() ? std::vector<Point3>{} : r->scaffolds.front().points;
        currentLineWidth = polygonBoundaryWidth;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            // The colour runs from the first entity's to the second's over the points.
            const double t = points.size() > 1 ? double(i) / double(points.size() - 1) : 0.0;
            const ColorRGBA c{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                              a.a + (b.a - a.a) * t};
            scene.line(flat(points[i]), flat(points[i + 1]), c, polygonBoundaryWidth);
        }
    }
    for (Entity* e : erData->entityList) {
        if (!e || !e->isVisible())
            continue;
        // Entities of kind 1 are drawn as quads; all others, including entities that are not
        // bipartite nodes, as discs.
        const auto* node = dynamic_cast<BipartiteNode*>(e);
        const bool selected = e->isSelected();
        const double size = selected ? e->size * 1.5 : e->size;
        const ColorRGBA c = selected ? ColorRGBA{1.0, 0.0, 0.0, 1.0} : e->getColor();
        if (node && node->kind == 1)
            drawQuad(e->x, e->y, size, c);
        else
            drawFilledDiscAt(e->x, e->y, size, c);
    }
    flushScene();
    drawBipartiteLabels();
}

// Straight lines in the relationship colour; relationships that are not binary are skipped without
// a report.
void OGLWidget::drawBipartiteSceneFlat()
{
    if (!erData || !glTableReady)
        return;
    glFunctions->glEnable(GL_BLEND);
    beginScenePass();
    for (Relationship* r : erData->relationshipList) {
        if (!r || !r->isVisible() || r->getCardinality() != 2)
            continue;
        currentLineWidth = polygonBoundaryWidth;
        scene.line(flat(r->getEntity(0)->getLoc()), flat(r->getEntity(1)->getLoc()), r->getColor(),
                   polygonBoundaryWidth);
    }
    for (Entity* e : erData->entityList) {
        if (!e || !e->isVisible())
            continue;
        const bool selected = e->isSelected();
        drawFilledDiscAt(e->x, e->y, selected ? e->size * 1.5 : e->size,
                         selected ? ColorRGBA{1.0, 0.0, 0.0, 1.0} : e->getColor());
    }
    flushScene();
    drawBipartiteLabels();
}

void OGLWidget::drawNodeGraph(Graph* graph)
{
    if (!graph || !glTableReady)
        return;
    beginScenePass();
    for (Link* link : graph->links) {
        if (!link || !link->isVisible() || !link->first || !link->second)
            continue;
        const bool selected = link->isSelected();
        // Selected links are green and 4 wide; others use their own colour at width 2.
        const double width = selected ? 4.0 : 2.0;
        currentLineWidth = width;
        scene.line(flat(link->first->getRelationshipLoc()), flat(link->second->getRelationshipLoc()),
                   selected ? ColorRGBA{0.0, 1.0, 0.0, 1.0} : link->getColor(), width);
    }
    for (Node* node : graph->nodes) {
        if (!node || !node->isVisible())
            continue;
        const bool selected = node->isSelected();
        drawFilledDisc(flat(node->getRelationshipLoc()), selected ? g_vertexSize * 1.5 : g_vertexSize,
                       selected ? ColorRGBA{1.0, 0.0, 0.0, 1.0} : node->getColor());
    }
    // Labels come after the flush, so they are drawn over the geometry.
    flushScene();
    drawNodeGraphLinkLabels(graph);
    drawNodeGraphNodeLabels(graph);
}
