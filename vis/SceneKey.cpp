/*
 * Fills a KeyHasher with the values the scene passes read. Numbers go in by their bit patterns;
 * points, colours, point lists and tubes go in field by field; raw records go in as 8-byte words.
 * addDataSet walks entities, relationships and the optional parts; addSettings adds the settings
 * record and option globals. Each list is preceded by its length and each optional pointer by a
 * presence flag, so a missing element or a shorter list changes the word sequence instead of
 * shifting later words into its place.
 */
#include "vis/SceneKey.h"

#include "elements/Entity.h"
#include "elements/Graph.h"
#include "elements/Relationship.h"
#include "elements/Settings.h"
#include "elements/VectorMath.h"
#include "erdata/ERData.h"

#include <cstring>
#include <type_traits>

// The double goes in by its bit pattern, so 0.0 and -0.0 give different keys, and any change in
// the last bit changes the key.
void KeyHasher::add(double v)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    add(bits);
}

void KeyHasher::add(const Point3& p)
{
    add(p.x);
    add(p.y);
    add(p.z);
}

void KeyHasher::add(const ColorRGBA& c)
{
    add(c.r);
    add(c.g);
    add(c.b);
    add(c.a);
}

void KeyHasher::add(const std::vector<Point3>& points)
{
    // The count goes first, so the lists {p} then {q, r} feed different words than {p, q} then
    // {r}.
    add(static_cast<std::uint64_t>(points.size()));
    for (const Point3& p : points)
        add(p);
}

void KeyHasher::add(const Pipe& pipe)
{
    // The path first, then the cross-section, each preceded by its own size.
    for (const auto* list : {&pipe.getPath(), &pipe.getCrossSection()}) {
        add(static_cast<std::uint64_t>(list->size()));
        for (const Vector3& v : *list) {
            add(v.x);
            add(v.y);
            add(v.z);
        }
    }
}

// Whole 8-byte words go in first. The remaining 0 to 7 bytes go into a zeroed word, which is
// marked with the total size shifted into its top byte. For 13 bytes that is one full word, then 5
// bytes xor (13 << 56). A size that is a multiple of 8 still adds one last word holding only the
// size.
void KeyHasher::addBytes(const void* data, std::size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        add(word);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes + i, size - i);
    add(tail ^ (static_cast<std::uint64_t>(size) << 56));
}

// Starting from the word count, each lane is folded in turn through a multiply-xorshift round. The
// result depends on lane order and on how many words were added.
std::uint64_t KeyHasher::value() const
{
    std::uint64_t z = count;
    for (std::uint64_t lane : lanes) {
        z = (z ^ lane) * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
    }
    return z;
}

namespace {

int indexOf(const Element* e)
{
    // A missing member still takes its place, as -1.
    return e ? e->getIndex() : -1;
}

void addElement(KeyHasher& key, const Element& e)
{
    key.add(e.getIndex());
    key.add(e.isVisible());
    key.add(e.isSelected());
    key.add(e.getColor());
}

void addEntity(KeyHasher& key, const Entity& e)
{
    addElement(key, e);
    key.add(e.x);
    key.add(e.y);
    key.add(e.z);
    key.add(e.size);
    key.add(e.isSubSelected());
    key.add(e.optimizable);
    key.add(e.getDegree());
    // The principal axes and extents enter only for selected entities, so changing them on an
    // unselected entity leaves the key as it was.
    if (e.isSelected()) {
        key.add(e.centroid);
        key.add(e.principalAxis1);
        key.add(e.principalAxis2);
        key.add(e.axis1Min);
        key.add(e.axis1Max);
        key.add(e.axis2Min);
        key.add(e.axis2Max);
    }
}

void addRelationship(KeyHasher& key, const Relationship& r)
{
    addElement(key, r);
    key.add(r.getCardinality());
    // Each member goes in by index and, when present, by location, so moving a member entity
    // changes its relationships' words too.
    for (const Entity* e : r.entityList()) {
        key.add(indexOf(e));
        if (e)
            key.add(e->getLoc());
    }
    key.add(r.getCenter());
    key.add(r.getObserver());
    key.add(static_cast<std::uint64_t>(r.scaffolds.size()));
    for (const Scaffold& s : r.scaffolds) {
        key.add(s.flag);
        key.add(s.points);
    }
    key.add(r.monogonRadius);
    key.add(r.monogonLength);
    key.add(r.monogonRotation);
    key.add(r.tubeValid);
    // A presence flag precedes the tube, so a relationship without one is not confused with the
    // fields that follow.
    key.add(r.monogonTube != nullptr);
    if (r.monogonTube)
        key.add(*r.monogonTube);
    key.add(r.convexHull);
}

void addGraph(KeyHasher& key, const Graph* graph)
{
    // A missing graph adds a single false word and nothing else.
    key.add(graph != nullptr);
    if (!graph)
        return;
    key.add(static_cast<std::uint64_t>(graph->nodes.size()));
    for (const Node* n : graph->nodes) {
        key.add(n != nullptr);
        if (!n)
            continue;
        addElement(key, *n);
        key.add(n->getRelationshipLoc());
    }
    key.add(static_cast<std::uint64_t>(graph->links.size()));
    for (const Link* l : graph->links) {
        key.add(l != nullptr);
        if (!l)
            continue;
        addElement(key, *l);
        // Link ends count only when both are present; then both locations go in.
        key.add(l->first && l->second);
        if (l->first && l->second) {
            key.add(l->first->getRelationshipLoc());
            key.add(l->second->getRelationshipLoc());
        }
    }
}

} // namespace

void addDataSet(KeyHasher& key, const ERData& data, const SceneKeyParts& parts)
{
    key.add(static_cast<std::uint64_t>(data.entityList.size()));
    for (const Entity* e : data.entityList) {
        key.add(e != nullptr);
        if (!e)
            continue;
        addEntity(key, *e);
        // With counterparts on, each entity also adds its dual relationship in full, so edits in
        // the partner set change this set's key.
        if (parts.counterparts) {
            const Relationship* d = e->getDualElement();
            key.add(d != nullptr);
            if (d)
                addRelationship(key, *d);
        }
    }
    key.add(static_cast<std::uint64_t>(data.relationshipList.size()));
    for (const Relationship* r : data.relationshipList) {
        key.add(r != nullptr);
        if (!r)
            continue;
        addRelationship(key, *r);
        if (parts.counterparts) {
            const Entity* d = r->getDualElement();
            key.add(d != nullptr);
            if (d)
                addEntity(key, *d);
        }
    }
    if (parts.relationshipGraph)
        addGraph(key, data.relationshipGraph);
}

void addSettings(KeyHasher& key)
{
    // The record goes in as raw bytes, which is meaningful only for a trivially copyable type; the
    // assert stops the build if a field makes it otherwise.
    static_assert(std::is_trivially_copyable<MainWindowSettings>::value, "the settings record is hashed raw");
    const MainWindowSettings& s = mainSettings();
    key.addBytes(&s, sizeof s);
// KOVA_OPTION_GLOBALS expands the given macro once per option, with its type, name and initial
// value. Each global goes in converted to its declared type, so it picks the matching add
// overload.
#define KOVA_KEY_OPTION(type, name, initial) key.add(static_cast<type>(name));
    KOVA_OPTION_GLOBALS(KOVA_KEY_OPTION)
#undef KOVA_KEY_OPTION
}
