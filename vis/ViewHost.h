#pragma once
// What a view asks of the main window: report an edit, open a dropped file, build the dual
// data, size the nodes, whether the dual view is shown, and the debug overlays' data. The
// default host answers "no" and does nothing, so a view works without a window; the main
// window installs itself, tests install recorders.

#include "elements/ValueTypes.h"

#include <string>
#include <vector>

class Entity;
class OGLWidget;

class ViewHost
{
public:
    virtual ~ViewHost() = default;

    // The prime data changed (an entity added with the mouse): refresh counts and panels.
    virtual void ERDataChanged(bool /*changed*/ = true) {}
    // Replaces the view's data set by the file's; false when it could not be read.
    virtual bool OpenERFile(const std::string& /*path*/, OGLWidget* /*view*/) { return false; }
    // Builds the dual data of the prime data and shows it in the dual view.
    virtual void createDualERdata() {}
    // Sizes the entities of both data sets from the prime data's average edge length.
    virtual void adjustNodeSizeToData() {}
    // Whether an optimisation or layout run is active: the views then refuse mouse edits of
    // the data (selection and camera stay free).
    virtual bool runActive() const { return false; }
    // Whether the dual view's dock is visible.
    virtual bool dualVisVisible() const { return false; }
    // Reads a polygon colour scheme and recolours the focused data set.
    virtual bool OpenColorSchemeFile(const std::string& /*path*/) { return false; }
    // Reads the positions of a data file into the view's data set; false when it could not.
    virtual bool loadDroppedLocations(const std::string& /*path*/, OGLWidget* /*view*/) { return false; }
    // Points the views mark when debug points are switched on.
    virtual std::vector<Point3> debugPoints() const { return {}; }
    // One arrow per entity, in entity order, from the optimiser's last gradient or search
    // direction; empty when there is none.
    virtual const std::vector<Point2>& gradientDirections() const;
    // Entities whose pairs get no edge when relationships are drawn as clique edges.
    virtual const std::vector<Entity*>& cliqueEdgeSkipList() const;
    // Milliseconds of the clock that times the views' frames (the program's steady clock).
    virtual double clockMs() const;
};

// The installed host (not owned); null restores the default.
void installViewHost(ViewHost* host);
ViewHost& viewHost();
