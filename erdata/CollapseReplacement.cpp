/*
 * Replaces, all at once, every relationship incident to a set of collapsed entities with a new
 * relationship that holds that relationship's staying members plus the new entity. prepare does
 * all the work and takes all the memory, with a tentative allocation for each new adjacency list.
 * It builds the new relationships without registering them, works out every list they change, and
 * stores those lists in the object's vectors. The entities and relationships are found through
 * their indices in the ERData and through its EditMarks. apply must follow a successful prepare.
 * It only appends and removes list entries and swaps the prepared vectors into the elements, then
 * moves the dual links and deletes the old relationships.
 */
#include "erdata/CollapseReplacement.h"

#include "elements/Entity.h"
#include "elements/Log.h"
#include "elements/Relationship.h"
#include "elements/Topology.h"
#include "erdata/ERData.h"
#include "erdata/ElementRemoval.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>

namespace {

// The position of x when the list holds it at its index, -1 otherwise; never searches.
template <typename T>
int atIndex(const T* x, const std::vector<T*>& list)
{
    const int i = x->getIndex();
    // The bounds are checked before the list is read, so a negative or stale index is never used.
    // The pointer comparison rejects an element whose index names another element's slot.
    return i >= 0 && static_cast<size_t>(i) < list.size() && list[static_cast<size_t>(i)] == x ? i : -1;
}

} // namespace

// The destructor is defined here, where Relationship is complete, because `made` holds
// unique_ptr<Relationship> and the header only declares the class.
CollapseReplacement::~CollapseReplacement() = default;

bool CollapseReplacement::prepare(ERData& set, const std::vector<Relationship*>& incident,
                                  const std::vector<Entity*>& collapsedEntities, Entity* into)
{
    // The new entity's two lists are swapped in wholesale by apply, which would drop any links it
    // already had.
    if (!into->relationships.empty() || !into->neighbors.empty())
        return false;
    const std::vector<Relationship*>& relationships = set.relationshipList;
    const std::vector<Entity*>& entities = set.entityList;
    EditMarks& marks = set.editMarks();
    marks.relationships.reserve(relationships.size());
    marks.entities.reserve(entities.size());

    // The collapsed entities and the old relationships are marked until the end.
    auto markAll = [](const auto& elements, const auto& list, IndexMarks& on) {
        on.next();
        for (const auto* x : elements) {
            const int at = atIndex(x, list);
            // One element out of place stops the marking at once; prepare then fails before
            // anything is built.
            if (at < 0)
                return false;
            on.mark(static_cast<size_t>(at));
        }
        return true;
    };
    if (!markAll(collapsedEntities, entities, marks.entities) || !markAll(incident, relationships, marks.relationships))
        return false;
    // Only an element at its index can be marked, so a relationship out of place counts as one
    // that stays.
    auto isOld = [&](const Relationship* r) {
        const int at = atIndex(r, relationships);
        return at >= 0 && marks.relationships.marked(static_cast<size_t>(at));
    };

    // The members that stay, old relationship after old relationship.
    const size_t k = incident.size();
    // These are prefix offsets: the staying members of incident[i] are stayingAt[firstStaying[i]
    // .. firstStaying[i+1]). For example, incident {A,X,B},{B,C} with X collapsed gives stayingAt
    // A,B,B,C and firstStaying 0,2,4.
    std::vector<size_t> firstStaying(k + 1, 0);
    std::vector<Entity*> stayingAt;
    for (size_t i = 0; i < k; ++i) {
        for (Entity* e : incident[i]->entities) {
            const int at = atIndex(e, entities);
            if (at < 0)
                return false;
            // Collapsed members are skipped. A member held by several old relationships appears
            // once for each of them.
            if (!marks.entities.marked(static_cast<size_t>(at)))
                stayingAt.push_back(e);
        }
        firstStaying[i + 1] = stayingAt.size();
    }

    // Each member that stays once, numbered in the order the replacements meet it; with the old
    // relationships it is in, ascending.
    const size_t total = stayingAt.size();
    std::vector<uint32_t> byEntity(total);
    std::iota(byEntity.begin(), byEntity.end(), 0u);
    // Positions are sorted by entity pointer. The sort is stable, so the positions of one entity
    // stay ascending and its earliest position leads its run: A,B,B,C sorts as positions 0,1,2,3
    // with B's run 1,2.
    std::stable_sort(byEntity.begin(), byEntity.end(), [&](uint32_t a, uint32_t b) {
        return std::less<const Entity*>()(stayingAt[a], stayingAt[b]);
    });
    std::vector<uint32_t> slotAt(total, 0);
    std::vector<char> first(total, 0);
    for (size_t a = 0; a < total; ++a)
        first[byEntity[a]] = a == 0 || stayingAt[byEntity[a]] != stayingAt[byEntity[a - 1]];
    std::vector<Entity*> entityOf;
    // Slots are numbered by earliest position, the order the replacements meet the members: A=0,
    // B=1, C=2.
    for (size_t p = 0; p < total; ++p)
        if (first[p]) {
            slotAt[p] = static_cast<uint32_t>(entityOf.size());
            entityOf.push_back(stayingAt[p]);
        }
    // A repeat takes the slot of the entry sorted just before it, which is the same entity and
    // already numbered. B at position 2 gets slot 1.
    for (size_t a = 0; a < total; ++a)
        if (!first[byEntity[a]])
            slotAt[byEntity[a]] = slotAt[byEntity[a - 1]];
    const size_t slots = entityOf.size();
    std::vector<size_t> inOldStart(slots + 1, 0);
    // This is a counting sort. The counts per slot are 1,2,1, and the partial sum turns inOldStart
    // into 0,1,3,4, the start of each slot's run in inOld.
    for (size_t p = 0; p < total; ++p)
        ++inOldStart[slotAt[p] + 1];
    std::partial_sum(inOldStart.begin(), inOldStart.end(), inOldStart.begin());
    std::vector<uint32_t> inOld(total);
    {
        std::vector<size_t> next(inOldStart.begin(), inOldStart.end() - 1);
        // Filling in ascending i leaves each slot's run of old relationship indices ascending: B's
        // run is 0,1.
        for (size_t i = 0; i < k; ++i)
            for (size_t p = firstStaying[i]; p < firstStaying[i + 1]; ++p)
                inOld[next[slotAt[p]]++] = static_cast<uint32_t>(i);
    }

    // What each member that stays keeps of its relationships; the relationships that stay and
    // are adjacent to a new one are among these.
    std::vector<size_t> keptStart(slots + 1, 0);
    std::vector<Relationship*> kept;
    for (size_t s = 0; s < slots; ++s) {
        // Each member keeps its relationships other than the old ones, in its list's order.
        // keptStart holds the offsets of each slot's run.
        for (Relationship* q : entityOf[s]->relationships) {
            if (atIndex(q, relationships) < 0)
                return false;
            if (!isOld(q))
                kept.push_back(q);
        }
        keptStart[s + 1] = kept.size();
    }
    // A relationship kept by several members gets a single slot here. Sorting and removing repeats
    // by pointer lets lower_bound map each kept entry to that slot.
    std::vector<Relationship*> stayingRelationships = kept;
    std::sort(stayingRelationships.begin(), stayingRelationships.end(), std::less<const Relationship*>());
    stayingRelationships.erase(std::unique(stayingRelationships.begin(), stayingRelationships.end()),
                               stayingRelationships.end());
    std::vector<uint32_t> keptSlot(kept.size());
    for (size_t x = 0; x < kept.size(); ++x)
        keptSlot[x] = static_cast<uint32_t>(std::lower_bound(stayingRelationships.begin(), stayingRelationships.end(),
                                                             kept[x], std::less<const Relationship*>()) -
                                            stayingRelationships.begin());
    staying.reserve(stayingRelationships.size());
    for (Relationship* q : stayingRelationships)
        staying.push_back({q, {}});

    // The new relationships, as constructing them would make them, but not registered.
    made.reserve(k);
    collapsedRelationships.reserve(k);
    std::vector<Entity*> newMembers;
    for (size_t i = 0; i < k; ++i) {
        newMembers.assign(stayingAt.begin() + static_cast<std::ptrdiff_t>(firstStaying[i]),
                          stayingAt.begin() + static_cast<std::ptrdiff_t>(firstStaying[i + 1]));
        newMembers.push_back(into);
        // Unregistered, so no member's list changes before apply. Its members are the staying ones
        // in the old relationship's order, with the new entity last. Its label comes from the old
        // relationship, and its center and observer are set to its members' centroid.
        made.push_back(std::make_unique<Relationship>(newMembers, Relationship::Unregistered{}));
        Relationship* r = made.back().get();
        r->setLabel(incident[i]->label);
        const Point3 centroid = computeCentroid(newMembers);
        r->setCenter(centroid);
        r->setObserver(centroid);
        collapsedRelationships.push_back(r);
    }

    // What their adjacency lists hold ahead of the new ones they merely follow, and which new
    // one each staying relationship gains, in order. The lists themselves are written when the
    // replacement is made, each into the list of the relationship it replaces where that has
    // room: the lists of a chain of collapses then keep their memory from one to the next.
    std::vector<uint32_t> seenStaying(staying.size(), 0);
    seenMade.assign(k, 0);
    std::vector<std::pair<uint32_t, uint32_t>> gains;
    reachedStart.assign(k + 1, 0);
    madeReachedStart.assign(k + 1, 0);
    takesOver.assign(k, 0);
    for (size_t i = 0; i < k; ++i) {
        // Marks start at 1, so the zero fill means not yet seen.
        const uint32_t mark = static_cast<uint32_t>(i + 1);
        for (size_t p = firstStaying[i]; p < firstStaying[i + 1]; ++p) {
            const uint32_t s = slotAt[p];
            for (size_t x = keptStart[s]; x < keptStart[s + 1]; ++x)
                if (seenStaying[keptSlot[x]] != mark) {
                    seenStaying[keptSlot[x]] = mark;
                    reached.push_back(kept[x]);
                    // Gains are recorded in ascending i, so each staying relationship later
                    // receives its new neighbours in the order they were made.
                    gains.emplace_back(keptSlot[x], static_cast<uint32_t>(i));
                }
            // inOld runs ascending, so stopping at i yields only the new relationships made before
            // R_i that hold this member.
            for (size_t o = inOldStart[s]; o < inOldStart[s + 1] && inOld[o] < i; ++o)
                if (seenMade[inOld[o]] != mark) {
                    seenMade[inOld[o]] = mark;
                    reached.push_back(collapsedRelationships[inOld[o]]);
                    madeReached.push_back(inOld[o]);
                }
        }
        reachedStart[i + 1] = reached.size();
        madeReachedStart[i + 1] = madeReached.size();
        // The new ones already in reached are also among the other k-1 new ones, so they are
        // subtracted. For example, 5 reached of which 2 are new, with k=4, gives 5-2+3=6.
        const size_t needed =
            reachedStart[i + 1] - reachedStart[i] - (madeReachedStart[i + 1] - madeReachedStart[i]) + k - 1;
        // When the old list has the capacity, apply swaps it in. Otherwise the new list gets its
        // own room with integer division: needed 6 reserves 7.
        if (incident[i]->adjacentRelationships.capacity() >= needed)
            takesOver[i] = 1;
        else
            made[i]->adjacentRelationships.reserve(needed + needed / 4);
    }
    {
        // Counting the gains first lets each staying list be reserved at its final size, so
        // appending the gains never reallocates.
        std::vector<size_t> gained(staying.size(), 0);
        for (const auto& g : gains)
            ++gained[g.first];
        for (size_t t = 0; t < staying.size(); ++t) {
            const Relationship* q = staying[t].relationship;
            std::vector<Relationship*>& list = staying[t].adjacent;
            list.reserve(q->adjacentRelationships.size() + gained[t]);
            // The old adjacency list is copied without the old relationships, in its order, and
            // the gains follow.
            for (Relationship* a : q->adjacentRelationships)
                if (!isOld(a))
                    list.push_back(a);
        }
        for (const auto& g : gains)
            staying[g.first].adjacent.push_back(collapsedRelationships[g.second]);
    }

    // The members' lists, and the collapsed entity's.
    members.reserve(slots);
    for (size_t s = 0; s < slots; ++s) {
        members.push_back({entityOf[s], {}});
        std::vector<Relationship*>& list = members.back().relationships;
        // Each member's new list is its kept relationships followed by the new ones holding it, in
        // ascending i; the reserve is exact.
        list.reserve(keptStart[s + 1] - keptStart[s] + inOldStart[s + 1] - inOldStart[s]);
        list.assign(kept.begin() + static_cast<std::ptrdiff_t>(keptStart[s]),
                    kept.begin() + static_cast<std::ptrdiff_t>(keptStart[s + 1]));
        for (size_t o = inOldStart[s]; o < inOldStart[s + 1]; ++o)
            list.push_back(collapsedRelationships[inOld[o]]);
    }
    // The new entity's neighbours are the staying members in slot order.
    collapsedNeighbours = entityOf;
    old = incident;
    given = collapsedEntities;

    // Room in the lists that grow in place.
    for (Entity* e : entityOf)
        reserveFor(e->neighbors, 1);
    reserveFor(set.relationshipList, 1);
    data = &set;
    collapsed = into;
    return true;
}

void CollapseReplacement::apply()
{
    // The list as building each one and then deleting the one it replaces leaves it.
    const size_t k = old.size();
    // prepare() took the list's room, so appending frees nothing that `made` still holds.
    for (size_t i = 0; i < k; ++i) {
        // Appending and then removing one old relationship at a time gives the same positions as
        // one-at-a-time replacement. With [a,b,c] and old a, R0 goes to the end and the swap
        // removal moves it into a's place at index 0.
        data->appendRelationship(made[i].get());
        data->removeRelationshipFromList(old[i]);
    }
    // prepare left marks 1..k in seenMade. Without this reset, a stale equal mark would hide an
    // earlier new relationship from R_i.
    std::fill(seenMade.begin(), seenMade.end(), 0);
    for (size_t i = 0; i < k; ++i) {
        std::vector<Relationship*>& adjacent = made[i]->adjacentRelationships;
        // Swapping takes over the old list's memory. clear keeps that capacity, which prepare
        // checked covers the whole list.
        if (takesOver[i])
            adjacent.swap(old[i]->adjacentRelationships);
        adjacent.clear();
        adjacent.insert(adjacent.end(), reached.begin() + static_cast<std::ptrdiff_t>(reachedStart[i]),
                        reached.begin() + static_cast<std::ptrdiff_t>(reachedStart[i + 1]));
        const auto before = collapsedRelationships.begin() + static_cast<std::ptrdiff_t>(i);
        // When R_i met no earlier new one through its members, every earlier one follows in order.
        // Otherwise the ones already listed are marked and skipped.
        if (madeReachedStart[i] == madeReachedStart[i + 1]) {
            adjacent.insert(adjacent.end(), collapsedRelationships.begin(), before);
        } else {
            const uint32_t mark = static_cast<uint32_t>(i + 1);
            for (size_t m = madeReachedStart[i]; m < madeReachedStart[i + 1]; ++m)
                seenMade[madeReached[m]] = mark;
            for (size_t j = 0; j < i; ++j)
                if (seenMade[j] != mark)
                    adjacent.push_back(collapsedRelationships[j]);
        }
        // It then lists all those made after it. R_i never lists itself.
        adjacent.insert(adjacent.end(), before + 1, collapsedRelationships.end());
    }
    for (StayingRelationship& s : staying)
        s.relationship->adjacentRelationships.swap(s.adjacent);
    for (StayingMember& m : members) {
        m.entity->relationships.swap(m.relationships);
        m.entity->neighbors.push_back(collapsed);
    }
    // After the swap, collapsedRelationships holds the new entity's former list, which prepare
    // required to be empty.
    collapsed->relationships.swap(collapsedRelationships);
    collapsed->neighbors.swap(collapsedNeighbours);
    for (Entity* e : given)
        e->relationships.clear();

    size_t withoutDual = 0;
    for (size_t i = 0; i < old.size(); ++i) {
        // Ownership passes from `made` to the set's list, which the appends above already hold it
        // in.
        Relationship* r = made[i].release();
        Entity* dual = old[i]->getDualElement();
        // Each old relationship's dual is read before it is deleted and is then linked to the new
        // relationship, both ways.
        releaseCounterparts(old[i]);
        delete old[i];
        if (dual) {
            r->setDualElement(dual);
            dual->setDualElement(r);
        } else {
            ++withoutDual;
        }
    }
    old.clear();
    made.clear();
    // One message for each old relationship that had no dual, printed only after every link is in
    // place.
    for (size_t i = 0; i < withoutDual; ++i)
        printMessage("NULL dual elements");
}
