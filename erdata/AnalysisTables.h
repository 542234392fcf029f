#pragma once
// Tables of the graph analyses of a data set: the 0/1 adjacency of the entity or the
// relationship graph, and the shortest paths between all pairs. A path table keeps, per
// source, the parent of every vertex in its shortest-path tree and builds a path when it is
// read: n x n stored index paths would not fit in memory for ten thousand entities.
//
// The tables are snapshots indexed by element index; reads outside the dimension they were
// built with give the empty answer (0, the unreachable length, no path).

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

class Entity;

// The length between two vertices that do not reach each other.
constexpr int unreachableLength = INT_MAX;

// 0/1 adjacency of n vertices, kept as each vertex's neighbours in ascending order.
class AdjacencyTable
{
public:
    // rows[i]: the neighbours of vertex i, in any order and possibly repeated.
    void assign(std::vector<std::vector<int>> rows);
    void clear() { neighbourRows.clear(); }
    bool empty() const { return neighbourRows.empty(); }
    int dimension() const { return static_cast<int>(neighbourRows.size()); }
    // 1 where i and j are adjacent, else 0.
    int at(int i, int j) const;
    const std::vector<int>& neighbours(int i) const { return neighbourRows[static_cast<size_t>(i)]; }

private:
    std::vector<std::vector<int>> neighbourRows;
};

// An n x n matrix of ints in 0..n-1 plus one "none" value (the unreachable length or the
// missing parent). While n fits, entries take 16 bits each, halving the memory of the
// all-pairs tables.
class CompactIndexMatrix
{
public:
    explicit CompactIndexMatrix(int none) : noneValue(none) {}
    // n x n entries, every one the none value.
    void reset(int n);
    void clear();
    bool empty() const { return n == 0; }
    int dimension() const { return n; }
    // The none value outside the matrix.
    int at(int i, int j) const;
    // Row i from n values, each in 0..n-1 or the none value.
    void setRow(int i, const int* values);
    // Memory held by the entries.
    size_t byteSize() const { return narrow.size() * sizeof(uint16_t) + wide.size() * sizeof(int32_t); }

private:
    static constexpr uint16_t narrowNone = 0xFFFF;
    int noneValue;
    int n = 0;
    std::vector<uint16_t> narrow;
    std::vector<int32_t> wide;
};

// Shortest path lengths: 0 on the diagonal, unreachableLength between vertices that do not
// reach each other.
class PathLengthTable : public CompactIndexMatrix
{
public:
    PathLengthTable() : CompactIndexMatrix(unreachableLength) {}
};

// Shortest paths as one parent row per source (-1 for the source and for the vertices it
// does not reach).
class PathTable : public CompactIndexMatrix
{
public:
    PathTable() : CompactIndexMatrix(-1) {}
    int parent(int source, int vertex) const { return at(source, vertex); }
    // The vertices from source to target, both included; empty for target = source (and
    // outside the table); the source alone when the target cannot be reached.
    std::vector<int> path(int source, int target) const;
};

// Shortest paths from s over unit-length edges into two rows of n values. Among the
// shortest paths to a vertex the one kept comes through the highest-index vertex one step
// nearer to s, which is what a Dijkstra search that takes, among equal lengths, the
// highest-index vertex first keeps.
void computeShortestPaths(const AdjacencyTable& adjacency, int n, int s, int* lengths, int* parents);

// The unvisited vertex of smallest length, the highest index among equal lengths; an
// unvisited vertex of unreachable length can be chosen. -1 when every vertex is visited.
int minDistanceVertex(const int* lengths, const unsigned char* visited, int n);

// Sort key of component lists: the first is shorter than the second.
bool vectorSizeLess(const std::vector<Entity*>& a, const std::vector<Entity*>& b);
