#pragma once
// Real views for the GL tests of the vis folder.

#include "TestSupport.h"

#include "vis/OGLWidget.h"

#include <QCoreApplication>
#include <QFile>
#include <memory>

namespace kova::test {

// "../Resources" of the scratch tree becomes the repository's shaders and charset.
inline void linkResources()
{
    QFile::link(QStringLiteral(KOVA_SOURCE_DIR "/Resources"), QString::fromStdString(scratchRoot()) + "/Resources");
}

// A view of w x h pixels, shown, with the events of its showing handled.
inline std::unique_ptr<OGLWidget> shownView(int w, int h)
{
    auto view = std::make_unique<OGLWidget>();
    view->resize(w, h);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

} // namespace kova::test
