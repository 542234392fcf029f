#pragma once
// Places of layout coordinates in the free vector. A full layout holds x and y of the entity
// with index i at 2i and 2i+1; the free vector leaves out the fixed variables, so full index v
// sits at v minus the number of fixed indices below it, and a fixed index has no place.

#include <vector>

// -1 when v is fixed; the list is sorted here, so it may come in any order.
int freeVariableIndex(int v, std::vector<int> fixed);
// Place of entity i's x (y) over an ascending fixed list; -1 when fixed.
int xVariableIndex(int i, const std::vector<int>& sortedFixed);
int yVariableIndex(int i, const std::vector<int>& sortedFixed);
