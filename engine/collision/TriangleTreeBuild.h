// The triangle tree builder's steps on index triples: a node's triangles are split at the middle
// after one bubble pass by centroid along its box's shortest axis. Only the builder calls them.
#pragma once

#include <cstdint> // Required for: uint16_t

#include "platform/math/Math.h" // Required for: math::Vector3

// 1 when triangle a's centroid coordinate on axis (0, 1, 2) is strictly greater than b's.
int TriangleCentroidGreater(const uint16_t* a, const uint16_t* b, int axis, const math::Vector3* positions);
// One pass of neighbour swaps by centroid on axis; not a full sort.
void BubblePassByCentroid(uint16_t* indices, int n, int axis, const math::Vector3* positions);
// One bubble pass, then the first n/2 triples to left, the rest to right. The counts are
// incremented, so the caller zeroes them first.
void SplitTriangles(uint16_t* indices, int n, uint16_t* left, int* leftCount, uint16_t* right,
                    int* rightCount, int axis, const math::Vector3* positions);
