#pragma once
// Writers that hand a data set, or a table of numbers, to other tools: GraphML, a
// relationship list, JSON, tlp 2.2, the plain space-delimited data file, tab-separated
// matrices and the clique expansion of a data set as a graph. None changes the data set.
//
// Every file goes through a temporary file beside the target, which replaces the target only
// when everything was written: a failure leaves an existing file as it was and is reported as
// false with an error line naming the path. Numbers are written with a decimal point whatever
// the locale. The writers of a data set refuse a missing or empty one ("no data to write").

#include <string>
#include <vector>

class ERData;
class Entity;
class Graph;
class Relationship;

// GraphML with the two node keys declared: one node per entity (id = its label, made unique
// with a suffix when a label repeats), with the first relationship of more than two entities
// as its cluster and that relationship's colour (-1 and the entity's own colour without one);
// one edge per relationship of exactly two entities.
bool writeGraphML(const std::string& path, ERData* data);

// One line per relationship: its entities' indices in vertex order, separated by ','.
bool writeRelationshipList(const std::string& path, ERData* data);

// Entities with position, index, label and colour; relationships with observer point,
// index, label, members (positions in the entity list), colour, monogon rotation and every
// scaffold's points. A relationship with a member outside the entity list is left out.
bool writeJSON(const std::string& path, ERData* data);
// The line writers of writeJSON: one line "key":value, ',' when asked, then the line end.
// Texts are escaped as JSON requires; numbers that are not finite are written as 0.
void writeJSONInt(std::string& out, const std::string& key, long long value, bool comma);
void writeJSONDouble(std::string& out, const std::string& key, double value, bool comma);
void writeJSONString(std::string& out, const std::string& key, const std::string& text, bool comma);
void writeJSONIntArray(std::string& out, const std::string& key, const std::vector<int>& values, bool comma);

// tlp 2.2: every entity a node (positions scaled by 100 about the centre of their box), every
// relationship a cluster of its entities; no edges and no labels.
bool writeTLP(const std::string& path, ERData* data);

// The three-dimensional, space-delimited data file of the second list's elements (at the
// origin) and, per element of the first list, a relationship over its related elements in
// the second list (an entity's relationships, a relationship's entities). An element with a
// related element missing from the second list gets no line. Entities first and
// relationships second give the dual data set.
bool writePlainDataFile(const std::vector<Entity*>& first, const std::vector<Relationship*>& second,
                        const std::string& path);
bool writePlainDataFile(const std::vector<Relationship*>& first, const std::vector<Entity*>& second,
                        const std::string& path);

// Tab-separated matrices of the first rows x columns entries (each row must hold them):
// integers with numbered rows and columns, reals with three decimals and no header.
bool writeIntMatrix(const std::string& path, const std::vector<std::vector<int>>& matrix, int rows, int columns);
bool writeDoubleMatrix(const std::string& path, const std::vector<std::vector<double>>& matrix, int rows,
                       int columns);

// Replaces the graph in the slot (deleting the old one) with one node per entity, at its
// position and with its label, and one link per pair of entities sharing a relationship.
// The caller owns the graph.
bool buildCliqueGraph(ERData* data, Graph*& graph);
