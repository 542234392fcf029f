#pragma once
// What writing a layout into a data set changes, kept so that it can be put back whole: every
// entity's position, the layout box with its centre and bounding circle and, of every
// relationship, its member order, centre, observer, scaffolds and loop rotation. Keeping it
// allocates; putting it back allocates nothing, so a write that runs out of memory part way can
// always be undone.

#include "elements/Relationship.h"
#include "elements/ValueTypes.h"

#include <vector>

class ERData;
class Entity;

class SetGeometry
{
public:
    // The set as it is now. Running out of memory here keeps nothing and changes nothing.
    explicit SetGeometry(ERData& data);
    SetGeometry(const SetGeometry&) = delete;
    SetGeometry& operator=(const SetGeometry&) = delete;

    // The set as it was kept; its elements must be those it had then. The kept shapes go back
    // by exchange, so this is done once.
    void restore() noexcept;

private:
    struct Shape
    {
        Relationship* relationship;
        Point3 centre;
        Point3 observer;
        float rotation;
        std::vector<Scaffold> scaffolds;
    };

    ERData& data;
    std::vector<Entity*> entities;
    std::vector<Point3> positions;
    double box[6];
    Point3 circleCentre;
    double circleRadius;
    std::vector<Shape> shapes;
    // Every relationship's members in drawing order, one after the other.
    std::vector<Entity*> members;
};
