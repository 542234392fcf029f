#include "erdata/RelationshipOverlap.h"

#include "elements/ElementGeometry.h"
#include "elements/Relationship.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace {

void sortUnique(std::vector<int>& v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// A box the sweep can order: finite or infinite numbers, min not above max.
bool sweepable(const Relationship* r)
{
    return !std::isnan(r->minX) && !std::isnan(r->maxX) && !std::isnan(r->minY) && !std::isnan(r->maxY) &&
           r->minX <= r->maxX && r->minY <= r->maxY;
}

} // namespace

std::vector<std::vector<int>> relationshipsSharingEntities(const std::vector<Relationship*>& list)
{
    const int m = static_cast<int>(list.size());
    // Membership as the relationships state it, each relationship once per entity.
    std::unordered_map<const Entity*, std::vector<int>> holders;
    for (int i = 0; i < m; ++i)
        for (const Entity* e : list[static_cast<size_t>(i)]->entities) {
            std::vector<int>& h = holders[e];
            if (h.empty() || h.back() != i)
                h.push_back(i);
        }
    std::vector<std::vector<int>> out(static_cast<size_t>(m));
    for (const auto& entry : holders) {
        const std::vector<int>& h = entry.second;
        for (int a : h)
            for (int b : h)
                if (a != b)
                    out[static_cast<size_t>(a)].push_back(b);
    }
    for (auto& v : out)
        sortUnique(v);
    return out;
}

std::vector<std::vector<int>> relationshipsMeeting(const std::vector<Relationship*>& list)
{
    std::vector<std::vector<int>> out = relationshipsSharingEntities(list);
    const int m = static_cast<int>(list.size());
    auto add = [&](int a, int b) {
        out[static_cast<size_t>(a)].push_back(b);
        out[static_cast<size_t>(b)].push_back(a);
    };

    std::vector<int> regular;
    std::vector<int> irregular;
    for (int i = 0; i < m; ++i)
        (sweepable(list[static_cast<size_t>(i)]) ? regular : irregular).push_back(i);

    // Sweep along x: once a box starts right of the current box's end, none after it meets it.
    std::sort(regular.begin(), regular.end(), [&](int a, int b) {
        const float ax = list[static_cast<size_t>(a)]->minX, bx = list[static_cast<size_t>(b)]->minX;
        return ax < bx || (ax == bx && a < b);
    });
    for (size_t s = 0; s < regular.size(); ++s) {
        const Relationship* r = list[static_cast<size_t>(regular[s])];
        for (size_t t = s + 1; t < regular.size(); ++t) {
            const Relationship* q = list[static_cast<size_t>(regular[t])];
            if (q->minX > r->maxX)
                break;
            if (boxesOverlap(r, q))
                add(regular[s], regular[t]);
        }
    }
    // Boxes with NaN or reversed ends are compared with every other box the plain way.
    for (size_t s = 0; s < irregular.size(); ++s) {
        const int a = irregular[s];
        for (int b = 0; b < m; ++b) {
            if (b == a || (!sweepable(list[static_cast<size_t>(b)]) && b < a))
                continue;
            if (boxesOverlap(list[static_cast<size_t>(a)], list[static_cast<size_t>(b)]))
                add(a, b);
        }
    }
    for (auto& v : out)
        sortUnique(v);
    return out;
}
