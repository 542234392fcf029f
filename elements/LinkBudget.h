#pragma once
// What a data set's neighbour and adjacency lists will hold, counted before it is built. A
// relationship of m members makes each of them a neighbour of the others (up to m^2 entries)
// and an entity in d relationships makes those adjacent to each other (up to d^2 entries).
// Those lists are what grows fastest with an input: a file of a few hundred kilobytes can ask
// for many gigabytes. Readers and conversions refuse a data set whose count exceeds
// g_linkLimit (elements/Settings.h) before they build anything. That limit follows the
// machine: see linkLimitFor.

#include <cstddef>
#include <string>
#include <vector>

class MemberLists;

// The memory a link limit is derived from, in bytes.
struct MemoryFigures
{
    static constexpr unsigned long long kUnlimited = ~0ULL;

    // The machine's physical memory; 0 when it cannot be told.
    unsigned long long physical = 0;
    // The process's address-space limit (RLIMIT_AS).
    unsigned long long addressSpace = kUnlimited;
};

// This machine's physical memory and this process's address-space limit.
MemoryFigures machineMemory();

// Links a data set may need on a machine with this memory: a quarter of the smaller of the
// two figures, at kBytesPerLink each, and never fewer than kLinkLimitFloor. A data set, its
// dual and the work on them then fit, with room left for the rest of the program.
// A link takes 8 bytes once loaded and 12 at the peak of loading an edge list (bench_io,
// BM_LinkCost); 16 leaves room for the lists to grow. The floor (160 MB of links) still lets
// ordinary data sets through where the memory cannot be told.
constexpr unsigned long long kBytesPerLink = 16;
constexpr long long kLinkLimitFloor = 10000000;
long long linkLimitFor(const MemoryFigures& memory);

// Link counts are held at kMostLinks once they reach it: beyond 2^32 the square of a count
// alone is past any limit, and a sum only needs to stay past it.
constexpr unsigned long long kMostLinks = ~0ULL;
constexpr unsigned long long linkSquare(unsigned long long count)
{
    return count >= (1ULL << 32) ? kMostLinks : count * count;
}
constexpr unsigned long long linkSum(unsigned long long a, unsigned long long b)
{
    return b > kMostLinks - a ? kMostLinks : a + b;
}
constexpr unsigned long long linkProduct(unsigned long long a, unsigned long long b)
{
    return b != 0 && a > kMostLinks / b ? kMostLinks : a * b;
}
// The count is at most g_linkLimit.
bool linksWithinLimit(unsigned long long links);

// Hands memory freed in small pieces back to the system: a search or a graph of an edge list
// can take hundreds of megabytes that way, which the allocator would otherwise keep for the
// process.
void returnFreedMemory();

class LinkEstimate
{
public:
    void addRelationship(size_t position, unsigned long long cardinality) { add(false, position, cardinality); }
    void addEntity(size_t position, unsigned long long degree) { add(true, position, degree); }

    // A relationship per member list, at positions from `first` on. Returns how many of the
    // lists each of the entityCount entity positions is in, to be handed to addEntities.
    std::vector<unsigned long long> addMemberLists(const MemberLists& lists, size_t entityCount, size_t first = 0);
    // Entity i at position first + i, in degrees[i] relationships.
    void addEntities(const std::vector<unsigned long long>& degrees, size_t first = 0);

    // The sum of m^2 over relationships and d^2 over entities (held at its largest value) is
    // at most g_linkLimit.
    bool withinLimit() const;

    // The element with the largest share: an entity or a relationship, its position in what
    // was counted, and its degree or cardinality.
    bool largestIsEntity() const { return largestEntity; }
    size_t largestPosition() const { return largestAt; }

    // Why the data set is refused, naming the element with the largest share as `name`:
    // "entity a is in 20000 relationships: the data set would need 400100000 neighbour and
    // adjacency links, more than the limit of 268435456". A count that stopped as soon as it
    // passed the limit is only a lower bound: "would need at least 400100000 ...".
    std::string refusal(const std::string& name, bool lowerBound = false) const;

private:
    void add(bool entity, size_t position, unsigned long long count);

    unsigned long long sum = 0;
    unsigned long long largest = 0;
    size_t largestAt = 0;
    bool largestEntity = false;
    bool counted = false;
};
