#pragma once
// Which relationships of a list meet: by a shared entity, or by a shared entity or
// overlapping bounding boxes. Built once per operation so that the colourings and the
// entanglement sums visit only the pairs that meet instead of every pair.

#include <vector>

class Relationship;

// Entry i: the positions (ascending, i left out) of the relationships sharing an entity
// with relationship i.
std::vector<std::vector<int>> relationshipsSharingEntities(const std::vector<Relationship*>& list);

// The same for a shared entity or overlapping bounding boxes (as boundingBoxesOverlap
// decides, touching boxes overlap). The boxes are read as they are.
std::vector<std::vector<int>> relationshipsMeeting(const std::vector<Relationship*>& list);
