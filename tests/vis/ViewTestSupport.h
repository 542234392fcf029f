/*
 * RecordingViewHost stands in for the main window: each ViewHost call a view makes is counted or
 * appended to a public field, and the answers come from fields a test sets beforehand
 * (openSucceeds, dualVisible, running, points, directions). The constructor installs the object
 * through installViewHost and the destructor installs nullptr, so views reach it only while it
 * lives. Copying is deleted, so no second object can install or clear the host on its behalf.
 */
#pragma once
// A view host that records what views ask of the main window, and installs itself for one
// scope.

#include "vis/ViewHost.h"

#include <string>
#include <vector>

namespace kova::test {

class RecordingViewHost : public ViewHost
{
public:
    RecordingViewHost() { installViewHost(this); }
    ~RecordingViewHost() override { installViewHost(nullptr); }
    RecordingViewHost(const RecordingViewHost&) = delete;
    RecordingViewHost& operator=(const RecordingViewHost&) = delete;

    void ERDataChanged(bool) override { ++dataChanges; }
    bool OpenERFile(const std::string& path, OGLWidget* view) override
    {
        openedFiles.push_back(path);
        openedIn.push_back(view);
        // openSucceeds also answers loadDroppedLocations, so one flag makes both kinds of file
        // load fail.
        return openSucceeds;
    }
    void createDualERdata() override { ++dualCreations; }
    void adjustNodeSizeToData() override { ++nodeSizings; }
    bool dualVisVisible() const override { return dualVisible; }
    bool runActive() const override { return running; }
    bool OpenColorSchemeFile(const std::string& path) override
    {
        colorSchemes.push_back(path);
        // A colour scheme load always reports success; only the path is recorded.
        return true;
    }
    bool loadDroppedLocations(const std::string& path, OGLWidget* view) override
    {
        locationFiles.push_back(path);
        locationViews.push_back(view);
        return openSucceeds;
    }
    std::vector<Point3> debugPoints() const override { return points; }
    // The returned reference points into this object, so it is valid only while the host lives.
    const std::vector<Point2>& gradientDirections() const override { return directions; }

    int dataChanges = 0;
    std::vector<std::string> openedFiles;
    std::vector<OGLWidget*> openedIn;
    bool openSucceeds = true;
    int dualCreations = 0;
    int nodeSizings = 0;
    bool dualVisible = false;
    bool running = false;
    std::vector<std::string> colorSchemes;
    std::vector<std::string> locationFiles;
    std::vector<OGLWidget*> locationViews;
    std::vector<Point3> points;
    std::vector<Point2> directions;
};

} // namespace kova::test
