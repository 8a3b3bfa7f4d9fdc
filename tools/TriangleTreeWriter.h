// Writes a CVTriangleTree as its stream record (version byte 3, then the nodes depth-first),
// the record that mesh and terrain files carry and CVTriangleTree's stream constructor reads.
#pragma once

class CVFileInMemory;
class CVTriangleTree;

// Appends the root record of tree to out. A tree that let its nodes go (DropNodes) keeps only its
// compact copy, which has no triangle indices to write: it is refused with a log line, out is left
// as it was, and the result is false. An empty tree is written as its lone root.
bool WriteTriangleTree(CVFileInMemory& out, const CVTriangleTree& tree);
