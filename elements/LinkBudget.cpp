/*
 * Derives the link limit from this machine's memory and tallies a data set's links before it is
 * built. LinkEstimate sums squared cardinalities and degrees through the saturating linkSquare and
 * linkSum, keeps the largest single contributor for the refusal text, and compares the sum with
 * g_linkLimit. addMemberLists counts relationships and returns degrees for addEntities, so both
 * are added before withinLimit is asked.
 */
#include "elements/LinkBudget.h"

#include "elements/Relationship.h"
#include "elements/Settings.h"

#include <algorithm>
#include <limits>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

MemoryFigures machineMemory()
{
    MemoryFigures memory;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // When sysconf fails, physical stays 0 and the limit falls to kLinkLimitFloor.
    if (pages > 0 && pageSize > 0)
        memory.physical = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        memory.addressSpace = static_cast<unsigned long long>(limit.rlim_cur);
    return memory;
}

long long linkLimitFor(const MemoryFigures& memory)
{
    const unsigned long long usable = std::min(memory.physical, memory.addressSpace);
    // Example: 16 GiB physical and no address-space limit give 17179869184 / 4 / 16 = 268435456
    // links.
    const unsigned long long links = usable / 4 / kBytesPerLink;
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    // The min keeps the cast within long long.
    return std::max(kLinkLimitFloor, static_cast<long long>(std::min(links, kMax)));
}

void returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

bool linksWithinLimit(unsigned long long links)
{
    // A negative limit refuses every count.
    return g_linkLimit >= 0 && links <= static_cast<unsigned long long>(g_linkLimit);
}

void LinkEstimate::add(bool entity, size_t position, unsigned long long count)
{
    sum = linkSum(sum, linkSquare(count));
    // counted makes the first element the largest even at count 0; the strict comparison keeps the
    // earlier of two equal counts.
    if (!counted || count > largest) {
        counted = true;
        largest = count;
        largestAt = position;
        largestEntity = entity;
    }
}

std::vector<unsigned long long> LinkEstimate::addMemberLists(const MemberLists& lists, size_t entityCount,
                                                             size_t first)
{
    std::vector<unsigned long long> degrees(entityCount, 0);
    for (size_t j = 0; j < lists.count(); ++j) {
        addRelationship(first + j, lists.size(j));
        for (const int* m = lists.begin(j); m != lists.end(j); ++m)
            ++degrees[static_cast<size_t>(*m)];
    }
    return degrees;
}

void LinkEstimate::addEntities(const std::vector<unsigned long long>& degrees, size_t first)
{
    for (size_t i = 0; i < degrees.size(); ++i)
        addEntity(first + i, degrees[i]);
}

bool LinkEstimate::withinLimit() const
{
    return linksWithinLimit(sum);
}

std::string LinkEstimate::refusal(const std::string& name, bool lowerBound) const
{
    std::string text = largestEntity ? "entity " + name + " is in " + std::to_string(largest) + " relationships"
                                     : "relationship " + name + " has " + std::to_string(largest) + " entities";
    return text + ": the data set would need " + (lowerBound ? "at least " : "") + std::to_string(sum) +
           " neighbour and adjacency links, more than the limit of " + std::to_string(g_linkLimit);
}
