/*
 * Plain checks behind the file commands: the proposed save name, whether fixed-variable entries
 * fit, and whether any entity has a non-zero z.
 */
#include "ui/FileCommands.h"

#include "elements/Entity.h"

std::string proposedSaveName(const std::string& folder, const std::string& name, SaveNameCase which)
{
    if (name.empty() || which == SaveNameCase::Other)
        return folder + "/";
    return folder + "/" + name + (which == SaveNameCase::DualOfOpened ? "_dual.er" : ".er");
}

bool fixedVariablesFit(const std::vector<int>& fixedVariables, int count)
{
    // Two entries per entity, so count 3 accepts 0 to 5; an empty list fits.
    for (int v : fixedVariables)
        if (v < 0 || v >= 2 * count)
            return false;
    return true;
}

bool hasNonZeroZ(const std::vector<Entity*>& entities)
{
    for (const Entity* e : entities)
        if (e->z != 0.0)
            return true;
    return false;
}
