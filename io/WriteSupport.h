#pragma once
// Steps the file writers share: writing through a temporary file, colour bytes and the
// numbering of members by their position in a written list.

#include "elements/Log.h"
#include "io/TextIO.h"

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

// A value on 0..255 cut toward zero; anything outside (or not a number) is held to the range.
inline int clampedByte(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<int>(v);
}

// A colour component on 0..1 as 0..255.
inline int colorByte(double c)
{
    return clampedByte(c * 255.0);
}

constexpr const char* kCannotWrite = "cannot write %s: %s";

// Writes what fill() produces to path through a temporary file. A failure anywhere leaves an
// existing file untouched and is reported in one line with the path and the reason, through
// openFailure when the file could not be opened and writeFailure when writing it failed.
template <typename Fill>
bool writeThrough(const std::string& path, Fill fill, const char* openFailure = kCannotWrite,
                  const char* writeFailure = kCannotWrite)
{
    try {
        SafeTextWriter writer(path);
        if (!writer.open()) {
            printError(openFailure, path.c_str(), writer.errorString().c_str());
            return false;
        }
        fill(writer);
        if (!writer.commit()) {
            printError(writeFailure, path.c_str(), writer.errorString().c_str());
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        printError("not enough memory to write %s", path.c_str());
    }
    return false;
}

// Each element's position in the list; a repeated element keeps its first.
template <typename T>
std::unordered_map<const T*, int> positionsOf(const std::vector<T*>& list)
{
    std::unordered_map<const T*, int> position;
    position.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        position.emplace(list[i], static_cast<int>(i));
    return position;
}

// The positions of the members; false when one is not in the map.
template <typename T>
bool memberPositions(const std::vector<T*>& members, const std::unordered_map<const T*, int>& position,
                     std::vector<int>& out)
{
    out.clear();
    for (const T* m : members) {
        auto it = position.find(m);
        if (it == position.end())
            return false;
        out.push_back(it->second);
    }
    return true;
}
