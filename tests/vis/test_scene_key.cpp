// The scene key: unchanged values give the same key, and every value a scene pass reads
// changes it, however it was edited.

#include "DataFixtures.h"
#include "TestSupport.h"

#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "erdata/ERData.h"
#include "vis/SceneKey.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using kova::test::makeData;

namespace {

// A triangle, a digon and a monogon, shapes built, with the dual data and the relationship
// graph.
struct KeyFixture
{
    // Builds four entities and three relationships over them: {0, 1, 2} is the triangle, {1, 3}
    // the digon and {3} the monogon. The dual is built only after the prime relationships are
    // refreshed, and the graph is built last.
    KeyFixture()
    {
        data = makeData({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {2, 0, 0}}, {{0, 1, 2}, {1, 3}, {3}});
        data->refreshRelationships();
        dual.reset(data->buildDualData());
        dual->refreshRelationships();
        data->buildRelationshipDirectedGraph(0, 1);
    }

    // Each call starts a fresh hasher and feeds it the settings first, then the data set. Hashing
    // in the same order from the same start is what lets two calls on unchanged values compare
    // equal.
    std::uint64_t key(const SceneKeyParts& parts = SceneKeyParts{true, true}) const
    {
        KeyHasher k;
        addSettings(k);
        addDataSet(k, *data, parts);
        return k.value();
    }

    // The fixture owns both sets; dual takes over the pointer that buildDualData returns.
    std::unique_ptr<ERData> data;
    std::unique_ptr<ERData> dual;
};

} // namespace

TEST(SceneKey, SameValuesGiveTheSameKey)
{
    // Two fixtures built alike show that the key follows values, not the addresses of the objects.
    KeyFixture a;
    KeyFixture b;
    EXPECT_EQ(a.key(), a.key());
    // Built alike, in other memory.
    EXPECT_EQ(a.key(), b.key());
    // A value changed and changed back.
    a.data->entityList[1]->x += 0.5;
    // Entity 1 sits at x = 1, so 1 + 0.5 = 1.5 and 1.5 - 0.5 = 1 are exact in binary floating
    // point, and the value returns bit for bit.
    a.data->entityList[1]->x -= 0.5;
    EXPECT_EQ(a.key(), b.key());
}

TEST(SceneKey, EveryValueThePassesReadChangesIt)
{
    using Edit = std::function<void(ERData& data, ERData& dual)>;
    // Steps as small as 1e-9 (0.5 + 1e-9 is a distinct double) show that the key reads exact
    // values, not rounded ones.
    const std::vector<std::pair<std::string, Edit>> edits = {
        {"entity moved", [](ERData& d, ERData&) { d.entityList[2]->x += 1e-9; }},
        {"entity lifted", [](ERData& d, ERData&) { d.entityList[2]->z = 0.25; }},
        {"entity size", [](ERData& d, ERData&) { d.entityList[0]->size *= 2.0; }},
        {"entity colour", [](ERData& d, ERData&) { d.entityList[0]->setColor({0.1, 0.2, 0.3, 1.0}); }},
        {"entity selected", [](ERData& d, ERData&) { d.entityList[0]->setSelected(true); }},
        {"entity sub-selected", [](ERData& d, ERData&) { d.entityList[0]->setSubSelected(true); }},
        {"entity hidden", [](ERData& d, ERData&) { d.entityList[0]->setVisible(false); }},
        {"entity fixed", [](ERData& d, ERData&) { d.entityList[0]->optimizable = false; }},
        {"relationship colour", [](ERData& d, ERData&) { d.relationshipList[0]->color.a = 0.25; }},
        {"relationship selected", [](ERData& d, ERData&) { d.relationshipList[1]->setSelected(true); }},
        {"relationship hidden", [](ERData& d, ERData&) { d.relationshipList[2]->setVisible(false); }},
        {"scaffold point", [](ERData& d, ERData&) { d.relationshipList[0]->scaffolds[0].points[0].y += 1e-9; }},
        {"observer", [](ERData& d, ERData&) { d.relationshipList[0]->observer.x += 0.1; }},
        {"members reordered", [](ERData& d, ERData&) { d.relationshipList[0]->swapEntitiesAt(0, 1); }},
        {"monogon turned", [](ERData& d, ERData&) { d.relationshipList[2]->setMonogonRotation(1.0); }},
        {"monogon resized", [](ERData& d, ERData&) { d.relationshipList[2]->monogonRadius *= 2.0; }},
        {"relationship deleted", [](ERData& d, ERData&) { d.deleteRelationship(d.relationshipList[1]); }},
        {"graph node selected", [](ERData& d, ERData&) { d.relationshipGraph->nodes[0]->setSelected(true); }},
        {"dual entity moved", [](ERData&, ERData& u) { u.entityList[0]->y += 0.5; }},
        {"dual relationship colour", [](ERData&, ERData& u) { u.relationshipList[0]->color.r = 0.9; }},
        {"first setting", [](ERData&, ERData&) { mainSettings().visualizeBinaryRelationshipsWithDigon = false; }},
        {"last setting", [](ERData&, ERData&) { mainSettings().secondarySortAttribute = 7; }},
        {"outline switch", [](ERData&, ERData&) { mainSettings().drawCylinders = false; }},
        {"option global", [](ERData&, ERData&) { g_vertexSize = 0.07; }},
        {"fixed-entity marks", [](ERData&, ERData&) { g_showUnoptimizableElements = false; }},
    };
    // Settings and option globals are process-wide, so each edit starts from defaults and a fresh
    // fixture; otherwise an earlier edit would carry into the next key.
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        mainSettings().resetToDefaults();
        resetOptionGlobals();
        KeyFixture f;
        // The before and after keys come from the same fixture, so only the edit separates them.
        const std::uint64_t before = f.key();
        edit(*f.data, *f.dual);
        EXPECT_NE(f.key(), before);
    }
    // Resets once more after the loop so later tests do not inherit the last edit's setting or
    // global.
    mainSettings().resetToDefaults();
    resetOptionGlobals();
}
