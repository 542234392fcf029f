#pragma once
// The key of a view's scene: a 64-bit fingerprint of everything its scene passes read (the
// data set's elements, shapes and flags, the settings record and option globals, and what the
// view adds itself). Equal keys mean the passes would build the same scene again, so a frame
// may reuse what the last one built. The key is taken from the values themselves, not from
// notices of change, so no edit path can leave it stale however it reaches the data. Plain
// code: no GL.

#include "elements/ValueTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ERData;
class Pipe;

class KeyHasher
{
public:
    // Words go to four lanes in turn, so consecutive words do not wait for each other.
    void add(std::uint64_t v)
    {
        std::uint64_t& h = lanes[count++ & 3];
        h ^= v * 0x9E3779B97F4A7C15ull;
        h = ((h << 29) | (h >> 35)) * 0xBF58476D1CE4E5B9ull;
    }
    void add(double v);
    void add(float v) { add(static_cast<double>(v)); }
    void add(int v) { add(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
    void add(bool v) { add(static_cast<std::uint64_t>(v ? 1 : 2)); }
    void add(const Point3& p);
    void add(const ColorRGBA& c);
    void add(const std::vector<Point3>& points);
    // A tube by its path and cross-section (its rings follow from them).
    void add(const Pipe& pipe);
    // Raw bytes of a plain record, as they lie in memory (padding included, which at worst
    // changes the key without need).
    void addBytes(const void* data, std::size_t size);
    std::uint64_t value() const;

private:
    std::uint64_t lanes[4] = {0x84222325CBF29CE4ull, 0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full,
                              0x165667B19E3779F9ull};
    std::uint64_t count = 0;
};

// Which optional parts of a data set the scene passes read.
struct SceneKeyParts
{
    // The composed scene: every element's counterpart in the partner set, in full.
    bool counterparts = false;
    // The relationship graph drawn as arrows.
    bool relationshipGraph = false;
};

// The elements of a data set as the scene passes read them: entities (position, size, colour,
// flags, degree, principal box of the selected ones), relationships (members with their
// positions, colour, flags, centre, observer, scaffolds, monogon loop and tube, hull) and the
// optional parts.
void addDataSet(KeyHasher& key, const ERData& data, const SceneKeyParts& parts);

// The settings record (every field) and every option global.
void addSettings(KeyHasher& key);
