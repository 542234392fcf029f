/*
 * Builds, per data set, the flat tables the energy reads. These are where each free coordinate
 * sits in the variable vector, and relationships merged into polygons by a key of their members,
 * flag and neighbour groups. They also include index lists (each polygon's relationships, each
 * entity's polygons, each entity's member slots), each built by one counting pass. DualPlan joins
 * two such plans by each entity's counterpart polygon in the other set and records the dependents
 * DD needs. Plans live in a registry keyed by the ERData address with holder counts:
 * EnergyPlanScope holds and releases entries, and energyPlanOf and dualPlanOf return the held plan
 * (rebuilt when it no longer fits) or a fresh unshared one.
 */
#include "optimization/EnergyPlan.h"

#include "elements/Entity.h"
#include "elements/Relationship.h"
#include "erdata/ERData.h"
#include "optimization/SeparationTerms.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

// Pair counts a plan may spend on its table of shared entities.
constexpr std::int64_t kTabledPairCounts = std::int64_t(64) << 20;

struct KeyHash
{
    // Mixes in the length and then each word in order, so keys differing only in order hash
    // differently. Equal hashes are still told apart by vector equality in the map.
    std::size_t operator()(const std::vector<std::uint64_t>& key) const
    {
        std::uint64_t h = 0x9e3779b97f4a7c15ull ^ key.size();
        for (std::uint64_t v : key) {
            h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
            h *= 0xff51afd7ed558ccdull;
        }
        return static_cast<std::size_t>(h ^ (h >> 33));
    }
};

using KeyMap = std::unordered_map<std::vector<std::uint64_t>, int, KeyHash>;

// Counts set bits over count words through a compiler builtin.
int popcount(const std::uint64_t* words, int count)
{
    int k = 0;
    for (int w = 0; w < count; ++w)
        k += __builtin_popcountll(words[w]);
    return k;
}

// Lists items under keys 0 .. keys - 1 in the order they come: list[start[k], start[k + 1]) under
// key k. each(put) calls put(key, item) for every item, the same way both times it is called.
template <class Each>
void listByKey(int keys, Each each, std::vector<int>& start, std::vector<int>& list)
{
    // This is a counting sort. Example with keys = 3 and items (1, a), (0, b), (1, c): the first
    // pass gives start = [0, 1, 2, 0], the prefix sums give [0, 1, 3, 3], and the second pass
    // writes list = [b, a, c]. Items of one key keep their order. Every key must lie in 0 to keys
    // - 1.
    start.assign(static_cast<std::size_t>(keys) + 1, 0);
    each([&](int key, int) { ++start[static_cast<std::size_t>(key) + 1]; });
    for (int k = 0; k < keys; ++k)
        start[static_cast<std::size_t>(k) + 1] += start[static_cast<std::size_t>(k)];
    list.resize(static_cast<std::size_t>(start.back()));
    // fill is each key's next free place; it starts at that key's start.
    std::vector<int> fill(start.begin(), start.end() - 1);
    each([&](int key, int item) { list[static_cast<std::size_t>(fill[static_cast<std::size_t>(key)]++)] = item; });
}

// The order-term groups of relationship r, as the key of a polygon appends them: the count of
// groups, then per group (in a canonical order) the neighbour's cardinality, the count and the
// mask words over r's members in index order.
void appendGroups(const Relationship& r, const std::vector<int>& members, std::vector<int>& stamp, int& token,
                  std::vector<std::uint64_t>& key)
{
    // members must be r's members sorted; the mask has one bit per member place.
    const int words = (static_cast<int>(members.size()) + 63) / 64;
    KeyMap counts;
    std::vector<std::uint64_t> group(static_cast<std::size_t>(words) + 1);
    for (const Relationship* other : r.adjacentRelationships) {
        // A fresh token per neighbour marks its entities in stamp without clearing it, since marks
        // left by earlier neighbours carry older tokens and no longer match.
        ++token;
        for (const Entity* e : other->entityList())
            stamp[static_cast<std::size_t>(e->getIndex())] = token;
        std::fill(group.begin(), group.end(), 0);
        group[0] = static_cast<std::uint64_t>(other->getCardinality());
        for (std::size_t p = 0; p < members.size(); ++p)
            if (stamp[static_cast<std::size_t>(members[p])] == token)
                group[1 + p / 64] |= std::uint64_t(1) << (p % 64);
        // A neighbour sharing fewer than two members makes no group. Neighbours of equal
        // cardinality sharing exactly the same members land on one map entry and raise its count.
        if (popcount(group.data() + 1, words) >= 2)
            ++counts[group];
    }
    std::vector<std::pair<std::vector<std::uint64_t>, int>> sorted(counts.begin(), counts.end());
    // Sorting makes the groups' order independent of the order of adjacentRelationships, so equal
    // neighbourhoods give equal keys.
    std::sort(sorted.begin(), sorted.end());
    // Example: three members with one neighbour of cardinality 4 holding places 0 and 2 append 1,
    // then 4, 1 and the mask 5.
    key.push_back(sorted.size());
    for (const auto& [g, count] : sorted) {
        key.push_back(g[0]);
        key.push_back(static_cast<std::uint64_t>(count));
        key.insert(key.end(), g.begin() + 1, g.end());
    }
}

} // namespace

// Later steps read what earlier ones built: the polygon pass fills members and polygonOf, which
// the lists, groups, masks and shared table then walk.
EnergyPlan::EnergyPlan(const ERData& set)
    : data(set)
    , entityCount(set.entityCount())
    , relationshipCount(set.relationshipCount())
    , freeCount(set.freeVariableCount())
{
    // Places: one walk over the full indices with the sorted fixed list.
    xPlace.assign(static_cast<std::size_t>(entityCount), -1);
    yPlace.assign(static_cast<std::size_t>(entityCount), -1);
    const std::vector<int> fixed = set.sortedFixedVariables();
    std::size_t nextFixed = 0;
    int place = 0;
    // Full index 2e is entity e's x and 2e + 1 its y. fixed holds full indices in ascending order,
    // so one pointer advancing past smaller values finds each. Example: two entities with fixed =
    // [1, 2] give xPlace = [0, -1] and yPlace = [-1, 1].
    for (int full = 0; full < 2 * entityCount; ++full) {
        while (nextFixed < fixed.size() && fixed[nextFixed] < full)
            ++nextFixed;
        if (nextFixed < fixed.size() && fixed[nextFixed] == full)
            continue;
        (full % 2 == 0 ? xPlace : yPlace)[static_cast<std::size_t>(full / 2)] = place++;
    }

    // One key per relationship; relationships with equal keys make one polygon.
    KeyMap polygonByKey;
    KeyMap setByMembers;
    std::vector<int> stamp(static_cast<std::size_t>(entityCount), 0);
    int token = 0;
    std::vector<int> sortedMembers;
    std::vector<std::uint64_t> key;
    std::vector<std::vector<std::uint64_t>> groupKeys; // of each polygon's first relationship
    polygonOf.assign(static_cast<std::size_t>(relationshipCount), -1);
    std::vector<int> representative;
    for (int r = 0; r < relationshipCount; ++r) {
        const Relationship& rel = *set.relationshipList[static_cast<std::size_t>(r)];
        sortedMembers.clear();
        for (const Entity* e : rel.entityList())
            sortedMembers.push_back(e->getIndex());
        std::sort(sortedMembers.begin(), sortedMembers.end());
        const int c = static_cast<int>(sortedMembers.size());

        key.assign(sortedMembers.begin(), sortedMembers.end());
        // Equal sorted member lists share one id. A new list gets the map's size before insertion,
        // so ids count up from 0 in first-seen order.
        const int setId = setByMembers.emplace(key, static_cast<int>(setByMembers.size())).first->second;

        key.clear();
        // The key holds cardinality, optimizable flag, members, then groups. Below four members,
        // the members go in stored order, so the same three entities in another order make another
        // polygon; from four members on, only the sorted set counts.
        key.push_back(static_cast<std::uint64_t>(c));
        key.push_back(rel.optimizable ? 1 : 0);
        if (c < 4) {
            for (const Entity* e : rel.entityList())
                key.push_back(static_cast<std::uint64_t>(e->getIndex()));
        } else {
            key.insert(key.end(), sortedMembers.begin(), sortedMembers.end());
        }
        const std::size_t groupsFrom = key.size();
        appendGroups(rel, sortedMembers, stamp, token, key);
        // A new key takes polygonCount as its id; an existing key only raises that polygon's
        // multiplicity.
        const auto found = polygonByKey.emplace(key, polygonCount);
        if (!found.second) {
            polygonOf[static_cast<std::size_t>(r)] = found.first->second;
            ++multiplicity[static_cast<std::size_t>(found.first->second)];
            continue;
        }
        polygonOf[static_cast<std::size_t>(r)] = polygonCount++;
        representative.push_back(r);
        multiplicity.push_back(1);
        cardinality.push_back(c);
        maxCardinality = std::max(maxCardinality, c);
        optimizable.push_back(rel.optimizable ? 1 : 0);
        memberSet.push_back(setId);
        memberStart.push_back(static_cast<int>(members.size()));
        // members holds each polygon's members sorted, starting at memberStart.
        members.insert(members.end(), sortedMembers.begin(), sortedMembers.end());
        // The stored order as places among the members in index order.
        if (c < 4) {
            // Example: stored [7, 3, 5], sorted to [3, 5, 7], gives storedOrder 2, 0, 1.
            for (const Entity* e : rel.entityList()) {
                const auto at = std::find(sortedMembers.begin(), sortedMembers.end(), e->getIndex());
                storedOrder.push_back(static_cast<int>(at - sortedMembers.begin()));
            }
        } else {
            for (int p = 0; p < c; ++p)
                storedOrder.push_back(p);
        }
        // Only the group part of the key is kept, one entry per new polygon, so index p matches
        // polygon p.
        groupKeys.emplace_back(key.begin() + static_cast<std::ptrdiff_t>(groupsFrom), key.end());
    }
    // The closing entry lets memberCount work for the last polygon.
    memberStart.push_back(static_cast<int>(members.size()));

    // Relationships are visited in ascending order, so each polygon's list comes out ascending.
    listByKey(
        polygonCount,
        [&](auto put) {
            for (int r = 0; r < relationshipCount; ++r)
                put(polygonOf[static_cast<std::size_t>(r)], r);
        },
        relationshipStart, relationships);

    // Groups, unpacked from the keys.
    groupStart.push_back(0);
    for (int p = 0; p < polygonCount; ++p) {
        const std::vector<std::uint64_t>& g = groupKeys[static_cast<std::size_t>(p)];
        // maskWords gives the same word count appendGroups used, since a polygon's cardinality
        // equals its member count.
        const int words = maskWords(p);
        std::size_t at = 1;
        // g[0] is the group count; each group then takes 2 + words entries: cardinality, count and
        // mask.
        for (std::uint64_t k = 0; k < g[0]; ++k) {
            groupCardinality.push_back(static_cast<int>(g[at]));
            groupCount.push_back(static_cast<int>(g[at + 1]));
            // groupMask holds the offset of the group's first mask word in masks.
            groupMask.push_back(static_cast<int>(masks.size()));
            masks.insert(masks.end(), g.begin() + static_cast<std::ptrdiff_t>(at + 2),
                         g.begin() + static_cast<std::ptrdiff_t>(at + 2 + static_cast<std::size_t>(words)));
            at += 2 + static_cast<std::size_t>(words);
        }
        groupStart.push_back(static_cast<int>(groupCardinality.size()));
    }

    // Polygons of each entity.
    listByKey(
        entityCount,
        [&](auto put) {
            // An entity repeated in a member list is put once per polygon. Polygons are visited in
            // ascending order, so each entity's list is ascending too.
            for (int p = 0; p < polygonCount; ++p) {
                const int* m = membersOf(p);
                for (int k = 0; k < memberCount(p); ++k)
                    if (k == 0 || m[k] != m[k - 1])
                        put(m[k], p);
            }
        },
        incidenceStart, incidence);

    listByKey(
        entityCount,
        [&](auto put) {
            // Every position in members is listed under its entity, repeats included.
            for (std::size_t k = 0; k < members.size(); ++k)
                put(members[k], static_cast<int>(k));
        },
        slotStart, slots);

    // kMaskedEntities = 256 gives kEntityWords = 4 words per polygon; entity m is bit m % 64 of
    // word m / 64.
    entityMasks = entityCount <= kMaskedEntities;
    if (entityMasks) {
        entityMask.assign(static_cast<std::size_t>(polygonCount) * kEntityWords, 0);
        for (int p = 0; p < polygonCount; ++p) {
            const int* m = membersOf(p);
            for (int k = 0; k < memberCount(p); ++k)
                entityMask[static_cast<std::size_t>(p) * kEntityWords + static_cast<std::size_t>(m[k] / 64)] |=
                    std::uint64_t(1) << (m[k] % 64);
        }
    }

    // Counted entity by entity over the pairs of its polygons: kept only while that stays cheap.
    std::int64_t pairsToCount = 0;
    // An entity in d polygons costs d * d steps in the table loop below, counting the pair of a
    // polygon with itself.
    for (int e = 0; e < entityCount; ++e) {
        const std::int64_t degree = incidenceStart[static_cast<std::size_t>(e) + 1] - incidenceStart[static_cast<std::size_t>(e)];
        pairsToCount += degree * degree;
    }
    // An empty plan, too many polygons or too much counting leaves shared empty, which
    // sharedTabled reports.
    if (polygonCount > 0 && polygonCount <= kTabledPolygons && pairsToCount <= kTabledPairCounts) {
        const std::size_t count = static_cast<std::size_t>(polygonCount);
        shared.assign(count * count, 0);
        for (int e = 0; e < entityCount; ++e) {
            const int* first = incidence.data() + incidenceStart[static_cast<std::size_t>(e)];
            const int* end = incidence.data() + incidenceStart[static_cast<std::size_t>(e) + 1];
            // Both orders of each pair are counted, and p with itself too, so shared[p * count +
            // p] is the number of distinct members of p.
            for (const int* p = first; p != end; ++p)
                for (const int* q = first; q != end; ++q)
                    ++shared[static_cast<std::size_t>(*p) * count + static_cast<std::size_t>(*q)];
        }
    }
}

bool EnergyPlan::fits(const ERData& set) const
{
    return &set == &data && set.entityCount() == entityCount && set.relationshipCount() == relationshipCount &&
           set.freeVariableCount() == freeCount;
}

DualPlan::DualPlan(std::shared_ptr<const EnergyPlan> primePlan, std::shared_ptr<const EnergyPlan> dualPlan)
    : prime(std::move(primePlan))
    , dual(std::move(dualPlan))
{
    // Counterparts as DD reads them: a relationship of the other set with members of that set; a
    // lone entity keeps -1.
    auto link = [this](const EnergyPlan& self, const EnergyPlan& other, bool primeSide, std::vector<int>& counterpart) {
        counterpart.assign(static_cast<std::size_t>(self.entityCount), -1);
        for (const Entity* e : self.data.entityList) {
            const CounterpartKind kind = counterpartKind(*e, other.data);
            if (kind == CounterpartKind::OutOfStep && missingEntity < 0) {
                missingEntity = e->getIndex();
                missingOnPrimeSide = primeSide;
            }
            // Any kind other than WithMembers leaves -1.
            if (kind != CounterpartKind::WithMembers)
                continue;
            // The counterpart is the polygon, in the other plan, of the relationship that e's dual
            // element indexes.
            counterpart[static_cast<std::size_t>(e->getIndex())] =
                other.polygonOf[static_cast<std::size_t>(e->getDualElement()->getIndex())];
        }
    };
    link(*prime, *dual, true, primeCounterpart);
    // Only the first out-of-step entity is kept. Once the prime side has one, the dual side is not
    // linked and no dependents are built, which leaves dualCounterpart and the dependent lists
    // empty.
    if (missingEntity < 0)
        link(*dual, *prime, false, dualCounterpart);

    // Entities of one set whose counterpart holds an entity of the other.
    auto dependents = [](const EnergyPlan& self, const EnergyPlan& other, const std::vector<int>& otherCounterpart,
                         std::vector<int>& start, std::vector<int>& list) {
        listByKey(
            self.entityCount,
            [&](auto put) {
                // For each entity f of the other set whose counterpart is polygon q here, every
                // member of q lists f.
                for (int f = 0; f < other.entityCount; ++f) {
                    const int q = otherCounterpart.empty() ? -1 : otherCounterpart[static_cast<std::size_t>(f)];
                    if (q < 0)
                        continue;
                    const int* m = self.membersOf(q);
                    for (int k = 0; k < self.memberCount(q); ++k)
                        put(m[k], f);
                }
            },
            start, list);
    };
    if (missingEntity < 0) {
        // The prime's dependents come from the dual's counterparts, and the other way round.
        dependents(*prime, *dual, dualCounterpart, primeDependentStart, primeDependents);
        dependents(*dual, *prime, primeCounterpart, dualDependentStart, dualDependents);
    }
}

namespace {

// There is one registry entry per held data set, found by address; holders counts the scopes
// holding it.
struct HeldPlan
{
    const ERData* data;
    std::shared_ptr<const EnergyPlan> plan;
    int holders;
};

struct HeldDualPlan
{
    const ERData* prime;
    const ERData* dual;
    std::shared_ptr<const DualPlan> plan;
    int holders;
};

std::vector<HeldPlan>& heldPlans()
{
    // These are function-local statics searched linearly. An entry lives from its first hold to
    // its last release.
    static std::vector<HeldPlan> plans;
    return plans;
}

std::vector<HeldDualPlan>& heldDualPlans()
{
    static std::vector<HeldDualPlan> plans;
    return plans;
}

HeldPlan* heldPlanOf(const ERData& data)
{
    for (HeldPlan& h : heldPlans())
        if (h.data == &data)
            return &h;
    return nullptr;
}

HeldDualPlan* heldDualPlanOf(const ERData& prime, const ERData& dual)
{
    for (HeldDualPlan& h : heldDualPlans())
        if (h.prime == &prime && h.dual == &dual)
            return &h;
    return nullptr;
}

void hold(const ERData& data)
{
    // Only the first hold builds the plan; nested holds just count.
    if (HeldPlan* h = heldPlanOf(data)) {
        ++h->holders;
        return;
    }
    heldPlans().push_back({&data, std::make_shared<EnergyPlan>(data), 1});
}

void release(const ERData& data)
{
    std::vector<HeldPlan>& plans = heldPlans();
    for (std::size_t k = 0; k < plans.size(); ++k)
        if (plans[k].data == &data && --plans[k].holders == 0) {
            plans.erase(plans.begin() + static_cast<std::ptrdiff_t>(k));
            return;
        }
}

} // namespace

EnergyPlanScope::EnergyPlanScope(const ERData& data)
    : prime_(&data)
{
    hold(data);
}

EnergyPlanScope::EnergyPlanScope(const ERData& prime, const ERData& dual)
    : prime_(&prime)
    , dual_(&dual)
{
    // A hold left behind by a scope that never came to be would outlive its set, and a set made
    // later at the same address would be given its plan.
    hold(prime);
    // If a later step throws, the holds already taken are given back in reverse order before
    // rethrowing.
    try {
        hold(dual);
    } catch (...) {
        release(prime);
        throw;
    }
    if (HeldDualPlan* h = heldDualPlanOf(prime, dual)) {
        ++h->holders;
        return;
    }
    try {
        // The dual plan starts null and is built by dualPlanOf when first asked for.
        heldDualPlans().push_back({&prime, &dual, nullptr, 1});
    } catch (...) {
        release(dual);
        release(prime);
        throw;
    }
}

EnergyPlanScope::~EnergyPlanScope()
{
    // The order is dual entry, then dual, then prime: the reverse of the constructor's order.
    if (dual_) {
        std::vector<HeldDualPlan>& plans = heldDualPlans();
        for (std::size_t k = 0; k < plans.size(); ++k)
            if (plans[k].prime == prime_ && plans[k].dual == dual_ && --plans[k].holders == 0) {
                plans.erase(plans.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        release(*dual_);
    }
    release(*prime_);
}

std::shared_ptr<const EnergyPlan> energyPlanOf(const ERData& data)
{
    HeldPlan* h = heldPlanOf(data);
    // Without a hold, every call builds a new plan that nobody keeps.
    if (!h)
        return std::make_shared<EnergyPlan>(data);
    // A rebuilt plan replaces the held one; pointers handed out earlier still refer to the old
    // plan.
    if (!h->plan->fits(data))
        h->plan = std::make_shared<EnergyPlan>(data);
    return h->plan;
}

std::shared_ptr<const DualPlan> dualPlanOf(const ERData& prime, const ERData& dual)
{
    std::shared_ptr<const EnergyPlan> primePlan = energyPlanOf(prime);
    std::shared_ptr<const EnergyPlan> dualPlan = energyPlanOf(dual);
    // Comparing pointers detects a rebuild, because energyPlanOf returns the same held pointer
    // until it makes a new plan.
    HeldDualPlan* h = heldDualPlanOf(prime, dual);
    // With no held pair, each call builds a new DualPlan.
    if (!h)
        return std::make_shared<DualPlan>(primePlan, dualPlan);
    // Made when first asked for, and again when either set's plan was made afresh.
    if (!h->plan || h->plan->prime != primePlan || h->plan->dual != dualPlan)
        h->plan = std::make_shared<DualPlan>(primePlan, dualPlan);
    return h->plan;
}
