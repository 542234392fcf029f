#pragma once
// The CSV edge list: words separated by white space, each a pair of names "a,b" (further
// fields are ignored). Read into a Graph of one node per name and one link per word, which
// Graph::toERData (declared with the graph) turns into a data set.

#include "elements/Graph.h"

#include <string>

// A new graph owned by the caller: nodes in the order their names first occur (names
// compared byte by byte), links in word order. A word without a second name is skipped, and
// the number of such words is reported once. A file that cannot be read, is no regular file
// or has a line longer than g_lineLengthLimit gives an empty graph and an error line.
Graph* readCSVGraph(const std::string& path);
