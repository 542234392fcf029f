#pragma once
// The length scale of the layout: the expected length of one boundary edge of a relationship
// by its cardinality. Polygons up to the cut-off cardinality get the expected length; a larger
// one gets the shorter edge at which its regular polygon keeps the area of the regular polygon
// at the cut-off; a digon's edge is scaled; a monogon's is the distance from its entity to the
// far side of its loop. Reads the settings at every call.

// Expected edge length of a relationship with n entities.
double expectedEdgeLength(int n);
