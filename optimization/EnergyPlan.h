#pragma once
// What the energy needs of a data set's topology, worked out once for a run rather than at every
// evaluation: the places of the coordinates in the vector, each relationship's members in index
// order, and the relationships grouped into polygons.
//
// A polygon stands for every relationship that computes exactly alike in the energy: the same
// members (below four members in the same stored order, which is then their drawing order), the
// same optimizable flag and, towards the order term, the same shared sets with its neighbours.
// Its terms are computed once and counted with its multiplicity. For the order term a polygon
// keeps its neighbours as groups: a set of its members shared with a neighbour, the neighbour's
// cardinality and how many neighbours share exactly that.
//
// A run holds its plans through EnergyPlanScope; an evaluation outside any scope plans for
// itself. The topology must not change while a scope holds a plan of it (runs refuse edits).

#include <cstdint>
#include <memory>
#include <vector>

class ERData;

class EnergyPlan
{
public:
    explicit EnergyPlan(const ERData& data);

    // Still the plan of data: the same counts (edits during a run are refused; this only guards
    // a plan against a data set that was replaced under it).
    bool fits(const ERData& data) const;

    const ERData& data;
    int entityCount = 0;
    int relationshipCount = 0;
    int freeCount = 0;
    // Place of each entity's x and y in the vector; -1 when fixed.
    std::vector<int> xPlace, yPlace;

    int polygonCount = 0;
    std::vector<int> polygonOf;                   // by relationship
    std::vector<int> relationshipStart, relationships; // of each polygon, ascending
    std::vector<int> multiplicity;
    std::vector<int> cardinality;
    int maxCardinality = 0;
    std::vector<char> optimizable;
    // Polygons over one member set share its number (pairs of them are no pairs of PS).
    std::vector<int> memberSet;
    // Members in index order; below four members also the stored (drawing) order, as places
    // in the member list.
    std::vector<int> memberStart, members, storedOrder;
    // Order-term groups of each polygon: the shared members as a bit mask over the member
    // places (maskWords(p) words from maskStart), the neighbour's cardinality and the count.
    std::vector<int> groupStart, groupCardinality, groupCount, groupMask;
    std::vector<std::uint64_t> masks;
    int maskWords(int p) const { return (cardinality[static_cast<std::size_t>(p)] + 63) / 64; }
    // Polygons holding each entity, ascending; and the entity's places in the member lists
    // (indices into members), ascending.
    std::vector<int> incidenceStart, incidence;
    std::vector<int> slotStart, slots;
    // Entities as bits, when there are few (at most kMaskedEntities): members of each polygon.
    static constexpr int kMaskedEntities = 256;
    bool entityMasks = false;
    std::vector<std::uint64_t> entityMask; // kEntityWords per polygon
    static constexpr int kEntityWords = kMaskedEntities / 64;
    // The entities each two polygons share, when there are few polygons (at most
    // kTabledPolygons): shared[p * polygonCount + q]. A polygon of many members then finds what
    // it shares without walking its members.
    static constexpr int kTabledPolygons = 1024;
    std::vector<int> shared;
    bool sharedTabled() const { return !shared.empty(); }
    int sharedBetween(int p, int q) const
    {
        return shared[static_cast<std::size_t>(p) * static_cast<std::size_t>(polygonCount) + static_cast<std::size_t>(q)];
    }

    int memberCount(int p) const
    {
        return memberStart[static_cast<std::size_t>(p) + 1] - memberStart[static_cast<std::size_t>(p)];
    }
    const int* membersOf(int p) const { return members.data() + memberStart[static_cast<std::size_t>(p)]; }
};

// For a data set with its dual: each entity's counterpart among the other set's relationships
// (as a polygon of the other set's plan), and who depends on an entity through DD.
class DualPlan
{
public:
    DualPlan(std::shared_ptr<const EnergyPlan> prime, std::shared_ptr<const EnergyPlan> dual);

    std::shared_ptr<const EnergyPlan> prime, dual;
    // The first entity whose counterpart is out of step (counterpartKind), or -1; primeSide tells
    // the set.
    int missingEntity = -1;
    bool missingOnPrimeSide = true;
    // Per entity of each set: the polygon of its counterpart in the other set's plan; -1 for a
    // lone entity, which DD draws towards nothing.
    std::vector<int> primeCounterpart, dualCounterpart;
    // Per entity of each set: the entities of the other set whose counterpart holds it.
    std::vector<int> primeDependentStart, primeDependents, dualDependentStart, dualDependents;
};

// Holds a plan of data (and of data with its dual) for the evaluations of a run; scopes may
// nest, an inner one reusing what an outer one holds.
class EnergyPlanScope
{
public:
    explicit EnergyPlanScope(const ERData& data);
    EnergyPlanScope(const ERData& prime, const ERData& dual);
    ~EnergyPlanScope();
    EnergyPlanScope(const EnergyPlanScope&) = delete;
    EnergyPlanScope& operator=(const EnergyPlanScope&) = delete;

private:
    const ERData* prime_;
    const ERData* dual_ = nullptr;
};

// The plan in force for data: a scope's, or else one made for the caller alone.
std::shared_ptr<const EnergyPlan> energyPlanOf(const ERData& data);
std::shared_ptr<const DualPlan> dualPlanOf(const ERData& prime, const ERData& dual);
