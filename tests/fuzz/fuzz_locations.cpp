// The locations reader, applied to a small data set with a triangle, a digon and a monogon.
#include "FuzzSupport.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "io/ERDataFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kova::fuzz::quietLog();
    ERData target;
    for (int i = 0; i < 4; ++i)
        target.appendEntity(new Entity(Point3{double(i), double(i % 2), 0.0}));
    const std::vector<Entity*>& e = target.entityList;
    target.appendRelationship(new Relationship(std::vector<Entity*>{e[0], e[1], e[2]}));
    target.appendRelationship(new Relationship(std::vector<Entity*>{e[2], e[3]}));
    target.appendRelationship(new Relationship(std::vector<Entity*>{e[3]}));
    target.refreshRelationships();
    loadERDataLocations(kova::fuzz::inputFile(data, size, ".er"), &target);
    return 0;
}
