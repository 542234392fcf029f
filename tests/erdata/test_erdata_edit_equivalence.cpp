// The data set's merges, collapses, deletions, conversions and removal commands against the
// same operations written out step by step, each deletion searching every list it leaves and
// each merge turning the nearby monogons after every relationship it deletes: on random sets
// of stacked monogons, lenses, nested, overlapping and chained relationships, entities that
// carry only monogons and lone monogons, with and without dual data, every monogon's angle set
// apart from its fresh one before each operation (as runs and Rotate leave them), both must
// leave the same elements in the same order with the same links, labels, monogon angles and
// dual links, and print the same lines.

#include "DataFixtures.h"
#include "FailingAllocation.h"
#include "Fixtures.h"
#include "TestSupport.h"

#include "bench/support/GeneratedData.h"
#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"
#include "erdata/CollapseReplacement.h"
#include "erdata/ERData.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using kova::test::log;
using kova::test::makeData;

namespace {

using Entities = std::vector<Entity*>;
using Relationships = std::vector<Relationship*>;

// --- the operations step by step ------------------------------------------------------------

namespace plain {

// The last element takes the place and index of the one that goes.
template <typename T>
void swapRemove(std::vector<T*>& list, T* p)
{
    // Precondition: p is in the list; both deletions below check this before calling. Example:
    // removing b from [a, b, c, d] puts d at position 1 with index 1, leaving [a, d, c]. When p is
    // the last element it is written over itself, re-indexed, then popped.
    auto it = std::find(list.begin(), list.end(), p);
    *it = list.back();
    (*it)->setIndex(static_cast<int>(it - list.begin()));
    list.pop_back();
}

// True when some relationship of b also has a as a member. detach uses it to keep a neighbour link
// that another relationship still justifies.
bool share(const Entity* a, const Entity* b)
{
    for (const Relationship* r : b->relationships)
        if (containsPointer(a, r->entities))
            return true;
    return false;
}

// Counts a's members that also occur in b, once per occurrence in a. Example: {1, 2, 3} against
// {2, 3, 4} gives 2.
int sharedCount(const Relationship* a, const Relationship* b)
{
    int n = 0;
    for (const Entity* e : a->entities)
        n += containsPointer(e, b->entities);
    return n;
}

// Removes one occurrence in each direction, matching make, which adds a pair at most once.
void unlinkNeighbours(Entity* a, Entity* b)
{
    eraseFirst(a->neighbors, b);
    eraseFirst(b->neighbors, a);
}

// A relationship over the members, registered link by link.
Relationship* make(const Entities& members)
{
    // Built with the Unregistered tag, so every link is added by hand below. Centre and observer
    // both start at the members' centroid. Each distinct pair of members becomes neighbours unless
    // it already is, and r is added once to each member's list even if that member is repeated.
    auto* r = new Relationship(members, Relationship::Unregistered{});
    r->setCenter(computeCentroid(members));
    r->setObserver(computeCentroid(members));
    for (size_t j = 0; j < members.size(); ++j) {
        for (size_t k = j + 1; k < members.size(); ++k)
            if (members[j] != members[k] && !containsPointer(members[k], members[j]->neighbors)) {
                members[j]->neighbors.push_back(members[k]);
                members[k]->neighbors.push_back(members[j]);
            }
        if (!containsPointer(r, members[j]->relationships))
            members[j]->relationships.push_back(r);
    }
    // r becomes adjacent, in both directions and without repeats, to every other relationship of
    // any of its members.
    for (const Entity* e : members)
        for (Relationship* q : e->relationships)
            if (q != r && !containsPointer(q, r->adjacentRelationships)) {
                r->adjacentRelationships.push_back(q);
                q->adjacentRelationships.push_back(r);
            }
    return r;
}

// make builds the links; appendRelationship only places r in the data set's list.
Relationship* append(ERData& data, const Entities& members)
{
    Relationship* r = make(members);
    data.appendRelationship(r);
    return r;
}

// r has to leave its members' lists first. Otherwise share() would still find r and keep every
// neighbour pair it created. The adjacency loop always takes the front entry, so it ends once both
// sides have dropped each other.
void detach(Relationship* r)
{
    for (Entity* e : r->entities)
        eraseFirst(e->relationships, r);
    while (!r->adjacentRelationships.empty()) {
        Relationship* a = r->adjacentRelationships.front();
        eraseFirst(a->adjacentRelationships, r);
        eraseFirst(r->adjacentRelationships, a);
    }
    for (size_t j = 0; j < r->entities.size(); ++j)
        for (size_t k = j + 1; k < r->entities.size(); ++k)
            if (!share(r->entities[j], r->entities[k]))
                unlinkNeighbours(r->entities[j], r->entities[k]);
}

// Returns false, changing nothing, for a relationship no longer in the list. This lets callers
// pass pointers that an earlier step already deleted. The counterpart's link is cleared only when
// it points back at r, so a counterpart already re-linked elsewhere keeps its new link.
bool deleteRelationship(ERData& data, Relationship* r)
{
    if (!containsPointer(r, data.relationshipList))
        return false;
    swapRemove(data.relationshipList, r);
    detach(r);
    if (Entity* d = r->getDualElement(); d && d->getDualElement() == r)
        d->clearDualElement();
    delete r;
    return true;
}

// Each relationship leaves e's own list before deleteRelationship runs. The loop therefore always
// advances, even when that relationship is not in the data set's list and detach never runs.
// Neighbours left over after that are unlinked one by one.
bool deleteEntity(ERData& data, Entity* e)
{
    if (!containsPointer(e, data.entityList))
        return false;
    while (!e->relationships.empty()) {
        Relationship* r = e->relationships.front();
        eraseFirst(e->relationships, r);
        deleteRelationship(data, r);
    }
    while (!e->neighbors.empty())
        unlinkNeighbours(e, e->neighbors.front());
    swapRemove(data.entityList, e);
    if (Relationship* d = e->getDualElement(); d && d->getDualElement() == e)
        d->clearDualElement();
    delete e;
    return true;
}

// The direction of a monogon: away from its entity's other relationships, several monogons of
// one entity spread by index.
double inclination(const Relationship* m)
{
    // The base direction points from the mean of the centroids of e's other relationships toward
    // e. With exactly two monogons it is turned a quarter turn. With two or more monogons, each is
    // offset by its rank among them (how many have a lower index) times a full turn divided by
    // their count. Example: e at (1, 0), one triangle centred at (0, 0) and three monogons gives
    // base 0, step 2π/3, and the highest-indexed monogon gets 4π/3.
    const Entity* e = m->entities[0];
    Relationships monogons;
    for (Relationship* r : e->relationships)
        if (r->getCardinality() == 1)
            monogons.push_back(r);
    const int c = static_cast<int>(monogons.size());
    const double step = c == 0 ? 0.0 : 2.0 * M_PI / c;
    double mx = 0.0, my = 0.0;
    int others = 0;
    for (const Relationship* r : e->relationships)
        if (r->getCardinality() != 1) {
            const Point3 centroid = computeCentroid(r->entities);
            mx += centroid.x;
            my += centroid.y;
            ++others;
        }
    double base = 0.0;
    if (others > 0) {
        base = std::atan2(e->y - my / others, e->x - mx / others);
        if (c == 2)
            base += M_PI / 2.0;
    }
    if (c < 2)
        return base;
    int rank = 0;
    for (const Relationship* q : monogons)
        rank += q->getIndex() < m->getIndex();
    return base + rank * step;
}

// The list is taken by value because an empty list is swapped for every relationship of the set. A
// caller that passes no survivors therefore turns all monogons.
void turnMonogons(ERData& data, Relationships list)
{
    if (list.empty())
        list = data.relationshipList;
    for (Relationship* r : list)
        if (r->getCardinality() == 1)
            r->monogonRotation = static_cast<float>(inclination(r));
}

// Declared ahead because merge and collapse call each other on the partner data: a merge here
// collapses dual entities there, and the other way round.
Entity* collapse(ERData& data, const Entities& entities, std::string label, Relationship* dualPartner);

// The group is deleted one member at a time after the merged relationship is appended, so merged
// always ends up after all original relationships.
Relationship* merge(ERData& data, const Entities& extra, const Relationships& group, std::string label,
                    Entity* dualPartner)
{
    // Only a generated label is shortened. Example: joined labels 120 characters long become their
    // first 10 characters followed by "_merged...". A given label is used as it is.
    if (label.empty()) {
        for (size_t i = 0; i < group.size(); ++i)
            label += group[i]->label + (i + 1 < group.size() ? "-" : "");
        if (label.size() > 100)
            label = label.substr(0, 10) + "_merged...";
    }
    // The printed text is compared line for line with the data set's command, so its wording has
    // to match.
    printMessage("To merged to:%s", label.c_str());
    // Extra entities come first, in the given order, followed by each group member's entities in
    // order, skipping any already present.
    Entities members = extra;
    for (const Relationship* h : group)
        for (Entity* e : h->entities)
            if (!containsPointer(e, members))
                members.push_back(e);
    Relationship* merged = append(data, members);
    merged->setLabel(label);
    merged->update(true, true);

    // A set whose dual pointer refers to itself is treated as having no partner.
    ERData* partner = data.dualData != &data ? data.dualData : nullptr;
    // With a partner passed in (a collapse on the other side called this), only merged's side of
    // the link is set here; the caller sets the other side. Otherwise the dual entities of the
    // whole group are collapsed in the partner, with merged passed along so the recursion stops
    // there. If any group member lacks a counterpart, an error is printed and no dual element is
    // touched.
    if (dualPartner) {
        merged->setDualElement(dualPartner);
    } else if (partner) {
        Entities duals;
        for (const Relationship* h : group)
            if (Entity* d = h->getDualElement())
                duals.push_back(d);
        if (duals.size() == group.size()) {
            Entity* n = collapse(*partner, duals, "", merged);
            merged->setDualElement(n);
            if (!n->getDualElement())
                printError("bad!");
        } else {
            printError("bad dual data, cannot update dual elements!");
        }
    }

    // The monogons adjacent to h's adjacent relationships (h among them when it is one), then
    // those still there turn: every monogon when none is.
    for (Relationship* h : group) {
        // Gathered before h is deleted, because deletion clears h's adjacency. The list may repeat
        // a monogon or hold h itself; the survivor filter below drops h once it is gone.
        Relationships nearby;
        for (const Relationship* r : h->adjacentRelationships)
            for (Relationship* m : r->adjacentRelationships)
                if (m->getCardinality() == 1)
                    nearby.push_back(m);
        deleteRelationship(data, h);
        Relationships alive;
        for (Relationship* m : nearby)
            if (containsPointer(m, data.relationshipList))
                alive.push_back(m);
        // An empty survivor list turns every monogon of the set, not none.
        turnMonogons(data, alive);
    }
    return merged;
}

// Unlike merge, the generated label is never shortened.
Entity* collapse(ERData& data, const Entities& entities, std::string label, Relationship* dualPartner)
{
    if (label.empty())
        for (size_t i = 0; i < entities.size(); ++i)
            label += entities[i]->label + (i + 1 < entities.size() ? "-" : "");
    printMessage("To collapse to:%s", label.c_str());
    // The union of the collapsing entities' relationships, each taken once, in first-seen order.
    Relationships incident;
    for (const Entity* e : entities)
        for (Relationship* r : e->relationships)
            if (!containsPointer(r, incident))
                incident.push_back(r);
    // The new entity sits at the centroid of the entities it replaces and is appended before any
    // replacement relationship.
    auto* n = new Entity(computeCentroid(entities));
    n->setLabel(label);
    data.appendEntity(n);
    // Each incident relationship is rebuilt from its members that are not collapsing, plus n at
    // the end, and keeps its label. A monogon of a collapsed entity becomes a monogon of n. The
    // counterpart is read before deletion, because deleteRelationship clears the counterpart's
    // link back, and is then re-linked both ways to the replacement.
    for (Relationship* r : incident) {
        Entities members;
        for (Entity* e : r->entities)
            if (!containsPointer(e, entities))
                members.push_back(e);
        members.push_back(n);
        Relationship* replacement = append(data, members);
        replacement->setLabel(r->label);
        Entity* d = r->getDualElement();
        deleteRelationship(data, r);
        if (d) {
            replacement->setDualElement(d);
            d->setDualElement(replacement);
        } else {
            printMessage("NULL dual elements");
        }
    }
    n->refreshIncidentRelationshipShapes();
    ERData* partner = data.dualData != &data ? data.dualData : nullptr;
    // Mirrors merge. A given partner is linked on this side only. Otherwise the counterparts of
    // all collapsed entities are merged in the partner, with n passed along, and an error is
    // printed if any entity lacks a counterpart.
    if (dualPartner) {
        n->setDualElement(dualPartner);
    } else if (partner) {
        Relationships duals;
        for (const Entity* e : entities)
            if (Relationship* d = e->getDualElement())
                duals.push_back(d);
        if (duals.size() == entities.size()) {
            Relationship* m = merge(*partner, {}, duals, "", n);
            n->setDualElement(m);
            if (!m->getDualElement())
                printError("bad!");
        } else {
            printError("bad dual data, cannot update dual elements!");
        }
    }
    // The originals go last. Their relationships were already replaced, so here only their
    // neighbour links and their own slots are removed.
    for (Entity* e : entities)
        deleteEntity(data, e);
    return n;
}

// An adjacent relationship joins r's group when it shares more than k entities with r, or when the
// entities it shares are all of r's or all of its own. Example: with k = 1, triangles {0, 1, 2}
// and {1, 2, 3} share 2 and merge into {0, 1, 2, 3}; with k = 2 they stay apart. After a merge the
// scan resumes from position 1. It ends when a pass from there reaches the end with no group of
// two or more.
void convertToLinear(ERData& data, int k)
{
    size_t position = 0;
    while (position < data.relationshipList.size()) {
        Relationship* r = data.relationshipList[position];
        Relationships group{r};
        for (Relationship* s : Relationships(r->adjacentRelationships)) {
            const int n = sharedCount(r, s);
            if (n > k || n == r->getCardinality() || n == s->getCardinality())
                group.push_back(s);
        }
        if (group.size() >= 2) {
            merge(data, {}, group, "", nullptr);
            position = 1;
        } else {
            ++position;
        }
    }
}

// Relationships are visited from the smallest cardinality up, ties kept in list order. A smaller
// one is therefore judged while anything containing it still exists. A monogon goes when its
// degree is nonzero. Any other relationship goes when an adjacent one shares all of its members.
// Example: of two identical digons the first is removed, because its twin covers it, and the
// second then has no twin and stays.
void convertToSimple(ERData& data)
{
    Relationships order = data.relationshipList;
    std::stable_sort(order.begin(), order.end(),
                     [](const Relationship* a, const Relationship* b) { return a->getCardinality() < b->getCardinality(); });
    std::set<const Relationship*> deleted;
    int removed = 0;
    for (Relationship* r : order) {
        if (deleted.count(r))
            continue;
        bool remove = r->getCardinality() == 1 && r->getDegree() > 0;
        if (r->getCardinality() != 1)
            for (const Relationship* s : r->adjacentRelationships)
                if (sharedCount(r, s) == r->getCardinality()) {
                    remove = true;
                    break;
                }
        if (remove) {
            deleted.insert(r);
            deleteRelationship(data, r);
            ++removed;
        }
    }
    printMessage("%d relationships are removed", removed);
}

// Deletes what picks chooses, looking at a position again after a deletion.
template <typename T, typename Picks, typename Delete>
int deleteWhere(std::vector<T*>& list, Picks picks, Delete remove)
{
    // After a successful deletion the position is not advanced, because swapRemove has moved the
    // last element into it. Example: deleting at position 1 of [a, b, c] leaves [a, c], and c is
    // examined next.
    int count = 0;
    for (size_t p = 0; p < list.size();) {
        if (picks(list[p]) && remove(list[p]))
            ++count;
        else
            ++p;
    }
    return count;
}

void replace(ERData& data, Relationship* r, const Entities& members)
{
    // With no members left, r is simply deleted. Otherwise the replacement is appended, refreshed,
    // then labelled, and takes over r's counterpart in both directions.
    Relationship* replacement = nullptr;
    if (!members.empty()) {
        replacement = append(data, members);
        replacement->update(true, true);
        replacement->setLabel(r->label);
    }
    Entity* d = r->getDualElement();
    deleteRelationship(data, r);
    if (replacement && d) {
        replacement->setDualElement(d);
        d->setDualElement(replacement);
    }
}

void detachEntity(ERData& data, Entity* e)
{
    // Iterates over a copy because replace changes e's list. Each relationship is rebuilt without
    // e, and a monogon of e is deleted outright.
    for (Relationship* r : Relationships(e->relationships)) {
        Entities rest;
        for (Entity* f : r->entities)
            if (f != e)
                rest.push_back(f);
        replace(data, r, rest);
    }
}

} // namespace plain

// --- data ---------------------------------------------------------------------------------------

struct Shape
{
    // Shown in the test's trace.
    const char* name;
    // Count of the entities placed at random; monogonOnly and lone add their own entities after
    // these.
    int entities;
    // Monogons and digons pile up on the first few entities.
    int monogons;
    int digons;
    int larger;
    // Relationships inside larger ones, and a run of triangles each sharing two entities.
    int nested;
    int chain;
    // Whether both sets of the pair get dual data.
    bool dual;
    // Entities of their own beside the others: some carrying two or three monogons and nothing
    // else, some a lone monogon.
    int monogonOnly;
    int lone;
};

const std::vector<Shape>& shapes()
{
    // Each shape is built from every seed a test uses, so a row's counts decide which cases those
    // runs reach.
    static const std::vector<Shape> all = {
        {"stacked monogons and lenses", 6, 14, 10, 3, 2, 0, false, 2, 2},
        {"stacked monogons and lenses, with a dual", 6, 14, 10, 3, 2, 0, true, 2, 2},
        {"nested and overlapping", 16, 3, 4, 10, 8, 0, true, 1, 1},
        {"a chain", 14, 2, 1, 1, 1, 12, true, 1, 1},
        {"sparse", 30, 4, 8, 8, 2, 0, false, 0, 0},
        {"monogons alone", 2, 3, 0, 0, 0, 0, true, 3, 3},
    };
    return all;
}

// Two sets built alike (with their duals): one for the data set's operations, one for the
// plain ones.
struct Pair
{
    // dual and referenceDual are null when the shape has no dual.
    std::unique_ptr<ERData> data, reference;
    std::unique_ptr<ERData> dual, referenceDual;
};

std::unique_ptr<ERData> randomSet(const Shape& shape, unsigned seed)
{
    // All randomness comes from this one seeded engine, so a seed always gives the same set;
    // pairOf depends on that.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> coordinate(0.0, 4.0);
    std::vector<Point3> points;
    for (int i = 0; i < shape.entities; ++i) {
        const double x = coordinate(gen);
        points.push_back({x, coordinate(gen), 0.0});
    }
    // pick draws in [0, below − 1]. distinct keeps drawing until it has count different values, so
    // count must not exceed below.
    auto pick = [&](int below) { return std::uniform_int_distribution<int>(0, below - 1)(gen); };
    auto distinct = [&](int count, int below) {
        std::vector<int> members;
        while (static_cast<int>(members.size()) < count) {
            const int i = pick(below);
            if (std::find(members.begin(), members.end(), i) == members.end())
                members.push_back(i);
        }
        return members;
    };
    // Monogons use only the first three entities and digons the first four, so they pile up there.
    const int few = std::min(3, shape.entities);
    std::vector<std::vector<int>> lists;
    for (int i = 0; i < shape.monogons; ++i)
        lists.push_back({pick(few)});
    for (int i = 0; i < shape.digons; ++i)
        lists.push_back(distinct(2, std::min(4, shape.entities)));
    std::vector<std::vector<int>> larger;
    // Each larger relationship has 3 to 6 distinct members, so a shape with larger relationships
    // needs at least six entities.
    for (int i = 0; i < shape.larger; ++i)
        larger.push_back(distinct(3 + pick(4), shape.entities));
    // A nested relationship is a shuffled copy of a larger one cut to between 2 and one fewer than
    // its size. Example: 5 members gives 2 + pick(3), that is 2 to 4.
    for (int i = 0; i < shape.nested && !larger.empty(); ++i) {
        std::vector<int> inside = larger[static_cast<size_t>(pick(static_cast<int>(larger.size())))];
        std::shuffle(inside.begin(), inside.end(), gen);
        inside.resize(static_cast<size_t>(2 + pick(static_cast<int>(inside.size()) - 2)));
        lists.push_back(inside);
    }
    lists.insert(lists.end(), larger.begin(), larger.end());
    // Adds min(chain, entities − 2) triangles {i, i + 1, i + 2}; a chain of 0 adds none.
    for (int i = 0; i + 2 < shape.chain + 2 && i + 2 < shape.entities; ++i)
        lists.push_back({i, i + 1, i + 2});
    // The first monogonOnly extra entities carry 2 or 3 monogons each, and the rest a single one;
    // none carries anything else.
    for (int i = 0; i < shape.monogonOnly + shape.lone; ++i) {
        const int e = static_cast<int>(points.size());
        const double x = coordinate(gen);
        points.push_back({x, coordinate(gen), 0.0});
        for (int m = i < shape.monogonOnly ? 2 + pick(2) : 1; m > 0; --m)
            lists.push_back({e});
    }
    // Shuffling mixes the kinds through the relationship list, so indices do not follow the build
    // order.
    std::shuffle(lists.begin(), lists.end(), gen);
    auto data = makeData(points, lists);
    // The shapes and the monogon angles are refreshed once here, so both sets of a pair start
    // alike.
    data->refreshRelationships();
    data->updateMonogonAngles({});
    return data;
}

// Angles as a run or Rotate leaves them: every monogon's apart from what a refresh gives it.
void setAnglesApart(ERData* data)
{
    // Null is allowed for pairs without dual data.
    if (!data)
        return;
    // The angle depends only on the index, so both sets get the same values. Example: index 0
    // gives 0.5, index 15 gives 6.125, and index 16 starts again at 0.5.
    for (Relationship* r : data->relationshipList)
        if (r->getCardinality() == 1)
            r->monogonRotation = 0.5f + 0.375f * static_cast<float>(r->getIndex() % 16);
}

// make is called once for each set, so it must give the same set on both calls. With a dual, each
// set first computes its bounding box and then builds its own dual data.
Pair pairOf(const std::function<std::unique_ptr<ERData>()>& make, bool dual)
{
    Pair p{make(), make(), nullptr, nullptr};
    if (dual) {
        p.data->computeBoundingBox(false, false);
        p.reference->computeBoundingBox(false, false);
        p.dual.reset(p.data->buildDualData());
        p.referenceDual.reset(p.reference->buildDualData());
    }
    return p;
}

// After the links, each element's counterpart index is appended, or "-" when it has none; entities
// come first, then relationships.
std::string describe(const ERData& data)
{
    std::string text = kova::test::describeLinks(data.entityList, data.relationshipList);
    for (const Entity* e : data.entityList)
        text += e->getDualElement() ? std::to_string(e->getDualElement()->getIndex()) + " " : "- ";
    for (const Relationship* r : data.relationshipList)
        text += r->getDualElement() ? std::to_string(r->getDualElement()->getIndex()) + " " : "- ";
    return text + "\n";
}

// Includes the dual's description only when that side has a dual.
std::string describe(const Pair& p, bool reference)
{
    const ERData& data = reference ? *p.reference : *p.data;
    const ERData* dual = reference ? p.referenceDual.get() : p.dual.get();
    return describe(data) + (dual ? "dual\n" + describe(*dual) : std::string());
}

// Only the texts are kept, so the comparison ignores everything else a log line holds.
std::vector<std::string> lines()
{
    std::vector<std::string> out;
    for (const auto& line : log().lines)
        out.push_back(line.text);
    return out;
}

// Runs an operation on both sets of the pair and compares what they leave and print.
void expectSame(Pair& p, const std::function<void(ERData&)>& ours, const std::function<void(ERData&)>& plainSteps)
{
    // Every monogon of all four sets is first set away from its refreshed angle, so an operation
    // that turns monogons leaves a visible difference if the two sides turn different ones.
    for (ERData* data : {p.data.get(), p.reference.get(), p.dual.get(), p.referenceDual.get()})
        setAnglesApart(data);
    // Both sides must start out identical; otherwise the comparison after the operation would mean
    // nothing.
    ASSERT_EQ(describe(p, false), describe(p, true));
    // The log is cleared before each side runs, so each side's printed lines are compared on their
    // own.
    log().clear();
    ours(*p.data);
    const std::vector<std::string> printed = lines();
    log().clear();
    plainSteps(*p.reference);
    EXPECT_EQ(printed, lines());
    EXPECT_EQ(describe(p, false), describe(p, true));
}

// Positions of up to `count` elements picked at random, each once.
std::vector<size_t> pickFrom(size_t size, std::mt19937& gen, int count)
{
    // Draws count positions and drops repeats, so fewer may come back; the order is the order
    // drawn. An empty list gives no positions.
    std::vector<size_t> out;
    if (size == 0)
        return out;
    std::uniform_int_distribution<size_t> at(0, size - 1);
    for (int i = 0; i < count; ++i) {
        const size_t p = at(gen);
        if (std::find(out.begin(), out.end(), p) == out.end())
            out.push_back(p);
    }
    return out;
}

// Positions are turned into pointers on the set passed in. The same positions therefore select
// matching elements in both sets, because expectSame asserts that they describe alike.
template <typename T>
std::vector<T*> at(const std::vector<size_t>& positions, const std::vector<T*>& in)
{
    std::vector<T*> out;
    for (size_t p : positions)
        out.push_back(in[p]);
    return out;
}

// The position of the first entity whose relationships are all monogons, one of them (lone)
// or several; -1 when there is none.
int carryingOnlyMonogons(const ERData& data, bool lone)
{
    // An entity with no relationships never counts.
    for (size_t i = 0; i < data.entityList.size(); ++i) {
        const Relationships& list = data.entityList[i]->relationships;
        const bool monogons = !list.empty() && std::all_of(list.begin(), list.end(), [](const Relationship* r) {
            return r->getCardinality() == 1;
        });
        if (monogons && (list.size() == 1) == lone)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

// Each shape runs with seeds 1 to 3 under all three conversions, each on a fresh pair.
TEST(EditEquivalence, ConversionsMatchTheSteps)
{
    struct Conversion
    {
        const char* name;
        std::function<void(ERData&)> ours, steps;
    };
    const std::vector<Conversion> conversions = {
        {"linear", [](ERData& d) { d.convertToLinear(1); }, [](ERData& d) { plain::convertToLinear(d, 1); }},
        {"2-linear", [](ERData& d) { d.convertToLinear(2); }, [](ERData& d) { plain::convertToLinear(d, 2); }},
        {"simple", [](ERData& d) { d.convertToSimple(); }, [](ERData& d) { plain::convertToSimple(d); }},
    };
    for (const Shape& shape : shapes())
        for (unsigned seed = 1; seed <= 3; ++seed)
            for (const Conversion& c : conversions) {
                SCOPED_TRACE(std::string(c.name) + " on " + shape.name + ", seed " + std::to_string(seed));
                Pair p = pairOf([&] { return randomSet(shape, seed); }, shape.dual);
                expectSame(p, c.ours, c.steps);
            }
    // A set shaped like a real one: every relationship adjacent to nearly every other.
    for (const Conversion& c : conversions) {
        SCOPED_TRACE(std::string(c.name) + " on the real-shaped set");
        for (bool dual : {false, true}) {
            // Both sets come from the same generator call with the same arguments, once without
            // and once with dual data.
            Pair p = pairOf([] { return kova::bench::hubSet(17, 60, 36, 12); }, dual);
            expectSame(p, c.ours, c.steps);
        }
    }
}

TEST(EditEquivalence, MergesAndCollapsesMatchTheSteps)
{
    // One, All and Lone select the three cases described below.
    enum class Merged { One, All, Lone };
    // Around monogons alone, on an entity that carries nothing else: the last of its monogons
    // merged with the entity as extra member (the new monogon is one of several again, last by
    // index), all of them, or a lone monogon.
    auto mergeMonogonsAlone = [](Pair& p, Merged merged) {
        SCOPED_TRACE(merged == Merged::One   ? "one of the monogons of an entity merged with it"
                     : merged == Merged::All ? "the monogons of one entity merged"
                                             : "a lone monogon merged");
        // When no such entity exists, nothing is run or compared.
        const int e = carryingOnlyMonogons(*p.data, merged == Merged::Lone);
        if (e < 0)
            return;
        // The positions of all of the entity's monogons.
        std::vector<size_t> group;
        for (const Relationship* r : p.data->entityList[static_cast<size_t>(e)]->relationships)
            group.push_back(static_cast<size_t>(r->getIndex()));
        std::vector<size_t> extra;
        // Only the highest-indexed monogon is merged, with the entity as an extra member. The
        // merged relationship's members are just that entity, so it is a monogon again, appended
        // after the others.
        if (merged == Merged::One) {
            group = {*std::max_element(group.begin(), group.end())};
            extra = {static_cast<size_t>(e)};
        }
        expectSame(
            p,
            [&](ERData& d) {
                d.mergeRelationships(at(extra, d.entityList), at(group, d.relationshipList), "", nullptr);
            },
            [&](ERData& d) { plain::merge(d, at(extra, d.entityList), at(group, d.relationshipList), "", nullptr); });
    };
    for (const Shape& shape : shapes())
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::string(shape.name) + ", seed " + std::to_string(seed));
            Pair p = pairOf([&] { return randomSet(shape, seed); }, shape.dual);
            // While the entities of two or three monogons are all there.
            mergeMonogonsAlone(p, Merged::One);
            // One engine per seed chooses positions on the data set, and the same positions are
            // applied to both sets.
            std::mt19937 gen(seed);
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                // Stops once the set is too small for a group of two and a collapse.
                if (p.data->relationshipCount() < 2 || p.data->entityCount() < 3)
                    break;
                // Rounds ask for 2, 3, 4 and then 2 relationships; because repeats are dropped, a
                // group may have fewer, even one.
                const std::vector<size_t> group = pickFrom(p.data->relationshipList.size(), gen, 2 + round % 3);
                // Extra entities join only in round 2, and a given label is used only in round 1.
                const std::vector<size_t> extra =
                    round == 2 ? pickFrom(p.data->entityList.size(), gen, 2) : std::vector<size_t>{};
                const std::string label = round == 1 ? "given" : "";
                expectSame(
                    p,
                    [&](ERData& d) {
                        d.mergeRelationships(at(extra, d.entityList), at(group, d.relationshipList), label, nullptr);
                    },
                    [&](ERData& d) {
                        plain::merge(d, at(extra, d.entityList), at(group, d.relationshipList), label, nullptr);
                    });
                // Collapses 2 or 3 entities picked by position, alternating by round.
                const std::vector<size_t> collapsed = pickFrom(p.data->entityList.size(), gen, 2 + round % 2);
                expectSame(
                    p, [&](ERData& d) { d.collapseEntities(at(collapsed, d.entityList), "", nullptr); },
                    [&](ERData& d) { plain::collapse(d, at(collapsed, d.entityList), "", nullptr); });
            }
            // Then such entities collapsed on their own, which the dual sees as merges of its
            // lone monogons.
            for (Merged merged : {Merged::One, Merged::All, Merged::Lone})
                mergeMonogonsAlone(p, merged);
            for (bool lone : {true, false}) {
                SCOPED_TRACE(lone ? "the entity of a lone monogon collapsed" : "an entity of monogons collapsed");
                // Each kind is collapsed on its own, by position; a set without that kind skips
                // it.
                const int e = carryingOnlyMonogons(*p.data, lone);
                if (e < 0)
                    continue;
                const std::vector<size_t> collapsed{static_cast<size_t>(e)};
                expectSame(
                    p, [&](ERData& d) { d.collapseEntities(at(collapsed, d.entityList), "", nullptr); },
                    [&](ERData& d) { plain::collapse(d, at(collapsed, d.entityList), "", nullptr); });
            }
        }
}

TEST(EditEquivalence, DeletionsAndRemovalsMatchTheSteps)
{
    using namespace plain;
    struct Removal
    {
        const char* name;
        std::function<void(ERData&)> ours, steps;
    };
    // Up to six relationships, chosen by an engine each side seeds the same way, so both sides
    // delete matching elements.
    auto picked = [](std::mt19937& gen, ERData& d) {
        return at(pickFrom(d.relationshipList.size(), gen, 6), d.relationshipList);
    };
    const std::vector<Removal> removals = {
        {"delete relationships",
         [&](ERData& d) {
             std::mt19937 gen(5);
             d.deleteRelationships(picked(gen, d));
         },
         [&](ERData& d) {
             std::mt19937 gen(5);
             for (Relationship* r : picked(gen, d))
                 deleteRelationship(d, r);
         }},
        {"delete entities",
         [](ERData& d) {
             std::mt19937 gen(6);
             d.deleteEntities(at(pickFrom(d.entityList.size(), gen, 4), d.entityList));
         },
         [](ERData& d) {
             std::mt19937 gen(6);
             for (Entity* e : at(pickFrom(d.entityList.size(), gen, 4), d.entityList))
                 deleteEntity(d, e);
         }},
        {"monogons", [](ERData& d) { d.removeMonogons(); },
         [](ERData& d) {
             // A monogon already gone makes deleteRelationship return false and is not counted.
             // The && skips the deletion for any relationship that is not a monogon.
             int n = 0;
             for (Relationship* r : d.relationships())
                 n += r->getCardinality() == 1 && deleteRelationship(d, r);
             printMessage("removed %d monogons", n);
         }},
        {"of cardinality 2", [](ERData& d) { d.removeRelationshipsOfCardinality(2); },
         [](ERData& d) {
             // Removes every digon, counting only successful deletions.
             const int n = deleteWhere(d.relationshipList, [](const Relationship* r) { return r->getCardinality() == 2; },
                                       [&](Relationship* r) { return deleteRelationship(d, r); });
             printMessage("removed relationships:%d", n);
         }},
        {"dangling", [](ERData& d) {
             d.removeDanglingRelationships();
             d.removeDanglingEntities();
         },
         [](ERData& d) {
             // Relationships of zero degree are removed first, then entities of zero degree.
             int n = deleteWhere(d.relationshipList, [](const Relationship* r) { return r->getDegree() == 0; },
                                 [&](Relationship* r) { return deleteRelationship(d, r); });
             printMessage("removed relationships:%d", n);
             n = deleteWhere(d.entityList, [](const Entity* e) { return e->getDegree() == 0; },
                             [&](Entity* e) { return deleteEntity(d, e); });
             printMessage("removed entities:%d", n);
         }},
        {"invisible",
         [](ERData& d) {
             // The command reports the counts through its two reference arguments.
             int entities = 0, relationships = 0;
             d.removeInvisibleElements(entities, relationships);
             printMessage("%d %d", entities, relationships);
         },
         [](ERData& d) {
             const int relationships =
                 deleteWhere(d.relationshipList, [](const Relationship* r) { return !r->isVisible(); },
                             [&](Relationship* r) { return deleteRelationship(d, r); });
             const int entities = deleteWhere(d.entityList, [](const Entity* e) { return !e->isVisible(); },
                                              [&](Entity* e) { return deleteEntity(d, e); });
             printMessage("%d %d", entities, relationships);
         }},
        {"digons inside larger", [](ERData& d) { printMessage("%d", d.removeDigonsInsideLarger()); },
         [](ERData& d) {
             // A digon is removed when some adjacent relationship that is not a digon shares both
             // of its members.
             const int n = deleteWhere(
                 d.relationshipList,
                 [](const Relationship* r) {
                     if (r->getCardinality() != 2)
                         return false;
                     for (const Relationship* s : r->adjacentRelationships)
                         if (s->getCardinality() != 2 && sharedCount(r, s) == 2)
                             return true;
                     return false;
                 },
                 [&](Relationship* r) { return deleteRelationship(d, r); });
             printMessage("%d", n);
         }},
        {"non-repeated", [](ERData& d) { printMessage("%d", d.removeNonRepeatedRelationships()); },
         [](ERData& d) {
             // A relationship is removed unless some adjacent relationship of the same cardinality
             // shares as many members with it as it has.
             const int n = deleteWhere(
                 d.relationshipList,
                 [](const Relationship* r) {
                     for (const Relationship* s : r->adjacentRelationships)
                         if (s->getCardinality() == r->getCardinality() && sharedCount(r, s) == r->getCardinality())
                             return false;
                     return true;
                 },
                 [&](Relationship* r) { return deleteRelationship(d, r); });
             printMessage("%d", n);
         }},
        {"enclosed by the largest",
         [](ERData& d) {
             // The first relationship with the highest cardinality, since only a strictly larger
             // one replaces it. The list must not be empty.
             Relationship* largest = d.relationshipList.front();
             for (Relationship* r : d.relationshipList)
                 if (r->getCardinality() > largest->getCardinality())
                     largest = r;
             d.removeEnclosingRelationships(largest);
         },
         [](ERData& d) {
             Relationship* largest = d.relationshipList.front();
             for (Relationship* r : d.relationshipList)
                 if (r->getCardinality() > largest->getCardinality())
                     largest = r;
             // The adjacent relationships all of whose members are shared with the largest; the
             // message is printed when there are none.
             Relationships enclosed;
             for (Relationship* s : largest->adjacentRelationships)
                 if (sharedCount(s, largest) == s->getCardinality())
                     enclosed.push_back(s);
             if (enclosed.empty())
                 printMessage("No enclosing relationships.");
             for (Relationship* s : enclosed)
                 deleteRelationship(d, s);
         }},
        {"detach an entity",
         [](ERData& d) { d.detachEntity(d.entityList.front()); },
         [](ERData& d) { detachEntity(d, d.entityList.front()); }},
        {"entities without a counterpart", [](ERData& d) { d.removeEntitiesWithoutDual(); },
         [](ERData& d) {
             // An entity without a counterpart is first detached from its relationships and then
             // deleted.
             int n = 0;
             for (Entity* e : d.entities()) {
                 if (e->getDualElement())
                     continue;
                 detachEntity(d, e);
                 n += deleteEntity(d, e);
             }
             printMessage("removed %d entities", n);
         }},
    };
    for (const Shape& shape : shapes())
        for (unsigned seed = 1; seed <= 2; ++seed)
            for (const Removal& removal : removals) {
                SCOPED_TRACE(std::string(removal.name) + " on " + shape.name + ", seed " + std::to_string(seed));
                // The hidden elements and missing counterparts are set on each set in the same way
                // before the dual is built.
                Pair p = pairOf(
                    [&] {
                        auto data = randomSet(shape, seed);
                        // Some elements hidden, some without a counterpart, as the commands find them.
                        std::mt19937 gen(seed + 100);
                        for (Relationship* r : data->relationshipList)
                            r->setVisible(gen() % 4 != 0);
                        for (Entity* e : data->entityList)
                            e->setVisible(gen() % 5 != 0);
                        return data;
                    },
                    shape.dual);
                // Deleting the prime's monogons, by the command on one side and by the steps on
                // the other, clears the links of their dual entities. This leaves dual entities
                // without a counterpart for the commands to find.
                if (p.dual) {
                    // The dual data loses its counterparts of the prime's monogons.
                    for (Relationship* r : p.data->monogons())
                        p.data->deleteRelationship(r);
                    for (Relationship* r : p.reference->monogons())
                        deleteRelationship(*p.reference, r);
                    // The commands then run on the dual.
                    Pair onDual{std::move(p.dual), std::move(p.referenceDual), nullptr, nullptr};
                    expectSame(onDual, removal.ours, removal.steps);
                    continue;
                }
                expectSame(p, removal.ours, removal.steps);
            }
}

// --- chains and dense data with the dual, after runs and edits ----------------------------------

namespace {

// n triangles in a chain (entity i with i + 1 and i + 2) and a monogon on every fifth entity.
// Convert to Linear merges the triangles one at a time; on the dual side each merge collapses
// the dual entity of the relationship merged so far, which carries a monogon per entity that
// only it holds, with the next triangle's.
std::unique_ptr<ERData> chainSet(int n)
{
    // Example: n = 3 gives entities 0 to 4, a monogon on entity 0, and triangles {0, 1, 2}, {1, 2,
    // 3} and {2, 3, 4}.
    std::vector<Point3> points;
    std::vector<std::vector<int>> lists;
    for (int i = 0; i < n + 2; ++i) {
        points.push_back({static_cast<double>(i), static_cast<double>(i % 3), 0.0});
        if (i % 5 == 0)
            lists.push_back({i});
    }
    for (int i = 0; i < n; ++i)
        lists.push_back({i, i + 1, i + 2});
    auto data = makeData(points, lists);
    data->refreshRelationships();
    data->updateMonogonAngles({});
    return data;
}

// As runs and edits leave a set: the entities moved, the shapes refreshed, and the monogons
// turned away from where a refresh would turn them.
void leaveAfterRuns(ERData& data, unsigned seed)
{
    // Each entity moves by less than 0.3 in x and y. After the refresh each monogon gets a
    // rotation in [−3, 3), drawn from the same engine after all the moves.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> step(-0.3, 0.3);
    for (Entity* e : data.entityList) {
        e->x += step(gen);
        e->y += step(gen);
    }
    data.refreshRelationships();
    for (Relationship* m : data.monogons())
        m->setMonogonRotation(10.0 * step(gen));
}

// Both sets of a side get the same seed, so they stay identical; the dual side uses seed + 1.
void leaveAfterRuns(Pair& p, unsigned seed)
{
    leaveAfterRuns(*p.data, seed);
    leaveAfterRuns(*p.reference, seed);
    if (p.dual) {
        leaveAfterRuns(*p.dual, seed + 1);
        leaveAfterRuns(*p.referenceDual, seed + 1);
    }
}

// The same pair with the roles of the sets exchanged: the edits then run on the dual data.
Pair onTheDual(Pair& p)
{
    // Every pointer is moved out of p, so p stays empty until it is assigned the result of
    // swapping back.
    return Pair{std::move(p.dual), std::move(p.referenceDual), std::move(p.data), std::move(p.reference)};
}

// The positions are applied to each set's own entity list.
void collapseBoth(Pair& p, const std::vector<size_t>& picked)
{
    expectSame(
        p, [&](ERData& d) { d.collapseEntities(at(picked, d.entityList), "", nullptr); },
        [&](ERData& d) { plain::collapse(d, at(picked, d.entityList), "", nullptr); });
}

// Merges with no extra entities and a generated label.
void mergeBoth(Pair& p, const std::vector<size_t>& picked)
{
    expectSame(
        p, [&](ERData& d) { d.mergeRelationships({}, at(picked, d.relationshipList), "", nullptr); },
        [&](ERData& d) { plain::merge(d, {}, at(picked, d.relationshipList), "", nullptr); });
}

// k is captured by value because both lambdas run inside expectSame.
void convertBoth(Pair& p, int k)
{
    expectSame(
        p, [k](ERData& d) { d.convertToLinear(k); }, [k](ERData& d) { plain::convertToLinear(d, k); });
}

} // namespace

TEST(EditEquivalence, ChainsWithTheDualConvertAsTheSteps)
{
    // Each chain length runs with both k = 1 and k = 2.
    for (int n : {3, 24, 61})
        for (int k : {1, 2}) {
            SCOPED_TRACE("a chain of " + std::to_string(n) + " triangles, k = " + std::to_string(k));
            Pair fresh = pairOf([n] { return chainSet(n); }, true);
            convertBoth(fresh, k);

            // After runs, a collapse, a merge and a deletion on either side.
            Pair p = pairOf([n] { return chainSet(n); }, true);
            // The seed is the chain length, so every length moves its entities differently.
            leaveAfterRuns(p, static_cast<unsigned>(n));
            collapseBoth(p, {1, 2});
            // The first relationship and the one at the middle position.
            mergeBoth(p, {0, p.data->relationshipList.size() / 2});
            {
                // Within this block the dual is the edited side: the first and last dual entities
                // are collapsed, then the middle one is deleted.
                Pair dual = onTheDual(p);
                collapseBoth(dual, {0, dual.data->entityList.size() - 1});
                expectSame(
                    dual, [](ERData& d) { d.deleteEntity(d.entityList[d.entityList.size() / 2]); },
                    [](ERData& d) { plain::deleteEntity(d, d.entityList[d.entityList.size() / 2]); });
                // Swapping back makes the prime the edited side again for the final conversion.
                p = onTheDual(dual);
            }
            convertBoth(p, k);
        }
}

TEST(EditEquivalence, DenseDataWithTheDualEditsAsTheSteps)
{
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The same dense set for every seed; only the moves and the picks change.
        Pair p = pairOf([] { return kova::bench::hubSet(17, 60, 36, 12); }, true);
        leaveAfterRuns(p, seed);
        // One engine per seed picks all positions below, in a fixed order, so both sides get the
        // same picks.
        std::mt19937 gen(seed);
        // The busiest entities with another: thousands of replacements share the new entity in
        // the real set, and their duals merge.
        collapseBoth(p, {0, 1 + gen() % 16});
        // Relationships over the busy entities: their dual entities collapse, on dual
        // relationships of many members each.
        mergeBoth(p, pickFrom(p.data->relationshipList.size(), gen, 3));
        {
            Pair dual = onTheDual(p);
            collapseBoth(dual, pickFrom(dual.data->entityList.size(), gen, 4));
            mergeBoth(dual, pickFrom(dual.data->relationshipList.size(), gen, 2));
            p = onTheDual(dual);
        }
        collapseBoth(p, pickFrom(p.data->entityList.size(), gen, 3));
        // Seeds 1 and 3 convert with k = 2 and seed 2 with k = 1.
        convertBoth(p, 1 + static_cast<int>(seed % 2));
    }
}

TEST(EditEquivalence, ReplacingAtOnceTakesItsMemoryBeforeItChangesAnything)
{
    // Shared with the lambdas below; prepare rebuilds every piece of it.
    std::unique_ptr<ERData> data, dual;
    std::vector<Entity*> given;
    std::vector<Relationship*> incident;
    std::unique_ptr<Entity> collapsed;
    std::string before;
    // Builds a fresh set with its dual, picks entities 0 and 2 and the union of their
    // relationships, and creates a separate entity as the collapse target. It then records how
    // data and dual read before anything runs.
    auto prepare = [&] {
        data = kova::bench::hubSet(6, 12, 8, 5);
        data->computeBoundingBox(false, false);
        dual.reset(data->buildDualData());
        given = {data->entityList[0], data->entityList[2]};
        incident.clear();
        for (const Entity* e : given)
            for (Relationship* r : e->relationships)
                if (!containsPointer(r, incident))
                    incident.push_back(r);
        // Owned by the test, not by the set, so whatever prepare may attach to it can be checked
        // afterwards.
        collapsed = std::make_unique<Entity>(computeCentroid(given));
        before = describe(*data) + describe(*dual);
    };
    // The three lambdas are the setup, the attempt and the check. The check expects the attempt to
    // have thrown std::bad_alloc, both sets to read as before, and the target entity to have no
    // links.
    bool threw = false;
    const long failures = kova::test::failEachAllocation(
        prepare,
        [&] {
            threw = false;
            CollapseReplacement replacing;
            try {
                // An allocation failure must surface as std::bad_alloc from prepare; the catch
                // records it.
                ASSERT_TRUE(replacing.prepare(*data, incident, given, collapsed.get()));
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        },
        [&] {
            EXPECT_TRUE(threw);
            EXPECT_EQ(describe(*data) + describe(*dual), before);
            EXPECT_TRUE(collapsed->relationships.empty() && collapsed->neighbors.empty());
        });
    // The number returned must be greater than 10.
    EXPECT_GT(failures, 10);

    // Where an element is not at its index it declines, changing nothing, and the collapse goes
    // one relationship after the other, as the steps do.
    prepare();
    // other is position 1 when the first incident relationship sits at 0, otherwise position 0.
    Relationship* a = incident.front();
    const size_t other = a->getIndex() == 0 ? 1 : 0;
    const size_t ia = static_cast<size_t>(a->getIndex());
    // Swaps the index values of two relationships without moving them, so neither index matches
    // its position in the list.
    auto exchangeIndices = [&](ERData& d) {
        d.relationshipList[ia]->setIndex(static_cast<int>(other));
        d.relationshipList[other]->setIndex(static_cast<int>(ia));
    };
    exchangeIndices(*data);
    before = describe(*data) + describe(*dual);
    CollapseReplacement replacing;
    // prepare returns false and leaves both sets reading as before.
    EXPECT_FALSE(replacing.prepare(*data, incident, given, collapsed.get()));
    EXPECT_EQ(describe(*data) + describe(*dual), before);

    // Both sets of the pair get the same swapped indices. The collapse of entities 0 and 2 must
    // still match the steps, which locate elements with std::find rather than by index.
    Pair p = pairOf([] { return kova::bench::hubSet(6, 12, 8, 5); }, true);
    exchangeIndices(*p.data);
    exchangeIndices(*p.reference);
    collapseBoth(p, {0, 2});
}
