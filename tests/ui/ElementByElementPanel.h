#pragma once
// The Selection panel as the view writes it one element at a time: the reference the whole-
// selection writing must equal.

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "ui/DockSelectElement.h"
#include "vis/OGLWidget.h"

#include <memory>

namespace kova::test {

// What the panel shows when each selected element's block is written in turn: cleared, then
// every paragraph of every selected entity and relationship, a rule after each block.
inline std::unique_ptr<DockSelectElement> writtenElementByElement(OGLWidget* view)
{
    auto panel = std::make_unique<DockSelectElement>();
    InfoPanel* shown = view->infoPanel;
    view->infoPanel = panel.get();
    panel->clear();
    for (Entity* e : view->selectedEntityList) {
        view->printEntityInfo(e);
        panel->appendSeparator();
    }
    for (Relationship* r : view->selectedRelationshipList) {
        view->printRelationshipInfo(r);
        panel->appendSeparator();
    }
    view->infoPanel = shown;
    return panel;
}

} // namespace kova::test
