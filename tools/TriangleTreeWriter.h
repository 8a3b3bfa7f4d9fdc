// Writes a CVTriangleTree as its stream record (version byte 3, then the nodes depth-first),
// the record that mesh and terrain files carry and CVTriangleTree's stream constructor reads.
#pragma once

class CVFileInMemory;
class CVTriangleTree;

// Appends the root record of tree to out.
void WriteTriangleTree(CVFileInMemory& out, const CVTriangleTree& tree);
