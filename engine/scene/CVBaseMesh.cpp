// CVBaseMesh: the node record reader, names, per-node collision trees, the box collision against
// the node trees and the pre-order draw walk.

#include "engine/scene/CVBaseMesh.h"

#include <cstring> // Required for: strlen(), memcpy()
#include <vector>  // Required for: std::vector

#include "engine/collision/CVOrientedBox.h"
#include "engine/collision/CVTriangleTree.h"
#include "engine/core/CVEngineGlobals.h" // Required for: g_pD3DDevice
#include "engine/scene/CVMesh.h"
#include "engine/scene/CVMeshAnimation.h"
#include "engine/scene/CVMeshNode.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVLog.h"
#include "foundation/NameCompare.h" // Required for: AsciiLower, SameNameIgnoringCase
#include "foundation/TDynArray.h"

namespace
{
// The node header is four 4-byte fields.
constexpr uint32_t kNodeHeaderBytes = 16;   // kind, subset count, face count, child count
// Each subset record is read straight into a dx::AttributeRange.
constexpr uint32_t kSubsetRecordBytes = 20; // five uint32
// The smallest node record: header, empty name, has-tree byte, an animation record of one key.
constexpr uint32_t kMinNodeRecordBytes = kNodeHeaderBytes + 4 + 1 + 28 + 64;
// A tree record of a lone root without triangle and children: version byte, reserved int32, the
// box, and the three zero flags (triangle, left, right). What a node without faces gets.
constexpr uint8_t kTreeVersion = 3;
// Version byte, reserved int32, the raw box, then three one-byte flags.
constexpr uint32_t kEmptyTreeRecordBytes = 1 + 4 + sizeof(SOBB) + 3;

uint32_t RemainingBytes(const CVFileInMemory& file)
{
    // The byte count from the cursor to the end; 0 when the stream has no data.
    return file.data ? static_cast<uint32_t>(file.data + file.size - file.cursor) : 0;
}

char* LowerCopy(const char* text)
{
    // text must not be null; SetName checks this before calling.
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    for (size_t i = 0; i < n; ++i)
        copy[i] = foundation::AsciiLower(text[i]); // never by locale: the dialog toolkit sets one
    copy[n] = '\0';
    return copy;
}

// The tree record at the cursor when it is a lone empty root; the cursor is left alone.
bool ReadEmptyTreeRecord(const CVFileInMemory& file, SOBB& box)
{
    // The whole record must be present before any byte of it is looked at.
    if (RemainingBytes(file) < kEmptyTreeRecordBytes)
        return false;
    const uint8_t* record = file.cursor;
    const uint8_t* flags = record + 1 + 4 + sizeof(SOBB);
    // Any set flag means a real tree, which is left to the CVTriangleTree reader.
    if (record[0] != kTreeVersion || flags[0] != 0 || flags[1] != 0 || flags[2] != 0)
        return false;
    // The box sits after the version byte and the reserved int32.
    std::memcpy(&box, record + 1 + 4, sizeof(SOBB));
    return true;
}

// A child that failed to load was never attached, so its animation (with those of its own
// children) is owned by nobody but the child.
void DiscardUnattachedChild(CVMeshNode* child)
{
    child->Release();
    delete child->animation;
    child->animation = nullptr;
    delete child;
}
} // namespace

// The constructor's animation exists only until LoadNodeAt deletes it and reads a new one.
CVBaseMesh::CVBaseMesh() : animation(new CVMeshAnimation) {}

void CVBaseMesh::ReleaseIndexBuffers()
{
    if (indexBuffers)
    {
        // The bound is subsetCount, so this must run before subsetCount changes; LoadNodeAt keeps
        // that order.
        for (uint32_t i = 0; i < subsetCount; ++i)
        {
            if (indexBuffers[i])
                indexBuffers[i]->Release();
            indexBuffers[i] = nullptr;
        }
    }
}

void CVBaseMesh::Release()
{
    ReleaseIndexBuffers();
    for (int32_t i = 0; i < childCount; ++i)
    {
        children[i]->Release();
        delete children[i];
    }
    delete[] children;
    children = nullptr;
    childCount = 0;
    delete[] name;
    name = nullptr;
    delete[] indexBuffers;
    indexBuffers = nullptr;
    delete[] subsets;
    subsets = nullptr;
    delete tree;
    tree = nullptr;
    subsetCount = 0;
    faceCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Node record

int CVBaseMesh::LoadNode(CVFileInMemory& file, CVMesh* rootMesh)
{
    return LoadNodeAt(file, rootMesh, 0);
}

int CVBaseMesh::LoadNodeAt(CVFileInMemory& file, CVMesh* rootMesh, int depth)
{
    // The depth limit bounds recursion when a damaged file nests nodes without end.
    if (depth > kMaxNodeDepth)
    {
        g_EngineLog.Print("FEHLER in CVMesh::LoadMesh(): Knoten zu tief verschachtelt");
        return 0;
    }
    if (RemainingBytes(file) < kNodeHeaderBytes)
    {
        g_EngineLog.Print("FEHLER in CVMesh::LoadMesh(): Knoten unvollständig");
        return 0;
    }
    int32_t kind = 0;
    uint32_t newSubsetCount = 0;
    uint32_t newFaceCount = 0;
    int32_t newChildCount = 0;
    file.Read(&kind, sizeof(kind));
    file.Read(&newSubsetCount, sizeof(newSubsetCount));
    file.Read(&newFaceCount, sizeof(newFaceCount));
    file.Read(&newChildCount, sizeof(newChildCount));
    nodeKind = kind;

    // From here until the read further down the animation is null, so a failure in between leaves
    // nothing for DiscardUnattachedChild to delete.
    delete animation;
    animation = nullptr;
    root = rootMesh;

    char* readName = nullptr;
    // The name is read before the checks, so every failure path from here on deletes it.
    file.ReadString(readName);

    // The product is 64-bit because a huge count times 20 would wrap in 32 bits and slip past the
    // check.
    if (static_cast<uint64_t>(newSubsetCount) * kSubsetRecordBytes > RemainingBytes(file))
    {
        g_EngineLog.Printf("FEHLER in CVMesh::LoadMesh(): %u Subsets, aber nur %u Bytes übrig",
                           newSubsetCount, RemainingBytes(file));
        delete[] readName;
        return 0;
    }
    // The old buffers are released while subsetCount still counts them.
    ReleaseIndexBuffers();
    delete[] indexBuffers;
    delete[] subsets;
    subsetCount = newSubsetCount;
    faceCount = newFaceCount;
    // Value-initialised, so buffers not yet made are null for ReleaseIndexBuffers and the failure
    // paths.
    subsets = new dx::AttributeRange[subsetCount]();
    indexBuffers = new gfx::IndexBuffer*[subsetCount]();
    // The byte count cannot overflow here, because the check above bounded subsetCount by the
    // remaining bytes.
    file.Read(subsets, subsetCount * kSubsetRecordBytes);

    // The tree builder and the draws trust these: the faces must add up to the node's count and
    // every vertex range must lie in the root's buffer.
    uint64_t sum = 0;
    for (uint32_t k = 0; k < subsetCount; ++k)
    {
        sum += subsets[k].FaceCount;
        // Example: VertexStart 90 with VertexCount 20 ends at 110; with 100 vertices in the root
        // buffer the node is rejected.
        if (static_cast<uint64_t>(subsets[k].VertexStart) + subsets[k].VertexCount > rootMesh->vertexCount)
        {
            g_EngineLog.Printf("FEHLER in CVMesh::LoadMesh(): Vertexbereich von Subset %u außerhalb des VB",
                               k);
            delete[] readName;
            return 0;
        }
    }
    // Example: subsets of 10 and 5 faces pass only for a node face count of 15.
    if (sum != faceCount)
    {
        g_EngineLog.Printf("FEHLER in CVMesh::LoadMesh(): %u Flächen, aber %llu in den Subsets", faceCount,
                           static_cast<unsigned long long>(sum));
        delete[] readName;
        return 0;
    }

    for (uint32_t k = 0; k < subsetCount; ++k)
    {
        const uint32_t faces = subsets[k].FaceCount;
        if (faces == 0)
            continue;
        // Each face is three 16-bit indices, 6 bytes.
        if (static_cast<uint64_t>(faces) * 6 > RemainingBytes(file))
        {
            g_EngineLog.Printf("FEHLER in CVMesh::LoadMesh(): %u Flächen, aber nur %u Bytes übrig", faces,
                               RemainingBytes(file));
            delete[] readName;
            return 0;
        }
        const uint32_t bytes = faces * 6;
        // A missing device counts as a failed creation.
        if (!g_pD3DDevice ||
            gfx::Failed(g_pD3DDevice->CreateIndexBuffer(bytes, 0, gfx::Format::Index16, gfx::Pool::Managed,
                                                        &indexBuffers[k], nullptr)))
        {
            indexBuffers[k] = nullptr;
            g_EngineLog.Print("FEHLER in CVMesh::LoadMesh(): konnte IB nicht erstellen!");
            delete[] readName;
            return 0;
        }
        void* data = nullptr;
        if (gfx::Failed(indexBuffers[k]->Lock(0, 0, &data, 0)) || !data)
        {
            g_EngineLog.Print("FEHLER in CVMesh::LoadMesh(): konnte IB nicht locken!");
            delete[] readName;
            return 0;
        }
        file.Read(data, bytes);
        const uint16_t* indices = static_cast<const uint16_t*>(data);
        // The indices are checked after they are copied into the buffer; one index at or above the
        // root's vertex count rejects the node.
        for (uint32_t i = 0; i < faces * 3; ++i)
        {
            if (indices[i] >= rootMesh->vertexCount)
            {
                g_EngineLog.Printf("FEHLER in CVMesh::LoadMesh(): Index %u außerhalb von %u Vertices",
                                   static_cast<unsigned>(indices[i]), rootMesh->vertexCount);
                // The buffer is unlocked before returning; it stays in indexBuffers until the node
                // is released.
                indexBuffers[k]->Unlock();
                delete[] readName;
                return 0;
            }
        }
        indexBuffers[k]->Unlock();
    }

    uint8_t hasTree = 0;
    file.Read(&hasTree, 1);
    delete tree;
    tree = nullptr;
    SOBB emptyBox;
    // A node with faces, or a record that is not a lone empty root, goes to the tree reader.
    if (hasTree && faceCount == 0 && ReadEmptyTreeRecord(file, emptyBox))
    {
        // A node without faces is written with the empty tree that its build gives; the tree
        // reader takes a lone root without triangle for damage, so it is read here. The box is
        // kept: a root without faces of its own may carry the box of the whole mesh.
        file.cursor += kEmptyTreeRecordBytes;
        tree = new CVTriangleTree(nullptr, 0, nullptr);
        *tree->box = CVOrientedBox(emptyBox); // as the tree reader would have it
    }
    else if (hasTree)
    {
        tree = new CVTriangleTree(file);
        if (tree->IsEmpty()) // the tree has logged why
        {
            g_EngineLog.Print("FEHLER in CVMesh::LoadMesh(): Kollisionsbaum fehlerhaft");
            delete[] readName;
            return 0;
        }
    }

    animation = new CVMeshAnimation;
    // Each node reads its own animation record right after its tree.
    if (!animation->LoadNode(file))
    {
        delete[] readName;
        return 0;
    }

    // The name changes only after everything up to the animation has loaded; on an earlier failure
    // the old name stays. SetName stores the name in lower case.
    SetName(readName);
    delete[] readName;

    // A negative count is rejected, and the minimum record size bounds how many children can be
    // attempted.
    if (newChildCount < 0 ||
        static_cast<uint64_t>(newChildCount) * kMinNodeRecordBytes > RemainingBytes(file))
    {
        g_EngineLog.Printf("FEHLER in CVMesh::LoadMesh(): %i Kindknoten, aber nur %u Bytes übrig",
                           newChildCount, RemainingBytes(file));
        return 0;
    }
    for (int32_t i = 0; i < newChildCount; ++i)
    {
        CVMeshNode* child = new CVMeshNode;
        if (!child->LoadNodeAt(file, rootMesh, depth + 1))
        {
            DiscardUnattachedChild(child);
            return 0;
        }
        // A child is appended only after it has loaded completely.
        DynArrayInsertAfter(children, childCount, childCount - 1, child);
        ++childCount;
        // The child's animation is linked into this node's in the same order as the children.
        animation->AddChild(child->animation);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Names

void CVBaseMesh::SetName(const char* newName)
{
    delete[] name;
    name = newName ? LowerCopy(newName) : nullptr;
}

int CVBaseMesh::IsName(const char* text) const
{
    // A node without a name matches nothing.
    if (!text || !name)
        return 0;
    return foundation::SameNameIgnoringCase(name, text) ? 1 : 0;
}

int CVBaseMesh::HasNode(const char* text) const
{
    if (!text)
        return 0;
    // The search is pre-order and stops at the first match.
    if (IsName(text))
        return 1;
    for (int32_t i = 0; i < childCount; ++i)
    {
        if (children[i]->HasNode(text))
            return 1;
    }
    return 0;
}

int CVBaseMesh::RenameNode(const char* oldName, const char* newName)
{
    // Only the first node that matches in pre-order is renamed.
    if (oldName && IsName(oldName))
    {
        SetName(newName);
        return 1;
    }
    for (int32_t i = 0; i < childCount; ++i)
    {
        if (children[i]->RenameNode(oldName, newName))
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Collision trees

int CVBaseMesh::CreateOBBTree()
{
    delete tree;
    tree = nullptr;

    std::vector<uint16_t> indices;
    for (uint32_t k = 0; k < subsetCount; ++k)
    {
        // Subsets without a buffer add no faces to the tree.
        if (!indexBuffers || !indexBuffers[k])
            continue;
        void* data = nullptr;
        if (gfx::Failed(indexBuffers[k]->Lock(0, 0, &data, gfx::Lock::ReadOnly)) || !data)
        {
            g_EngineLog.Print("FEHLER in CVBaseMesh::CreateOBBTree() beim Locken eines IBs");
            // A failure is thrown as an int rather than returned; tree is already null at this
            // point.
            throw 0;
        }
        const uint16_t* source = static_cast<const uint16_t*>(data);
        // The indices of all subsets are joined into one list, and each of them indexes the root's
        // vertex buffer.
        indices.insert(indices.end(), source, source + static_cast<size_t>(subsets[k].FaceCount) * 3);
        indexBuffers[k]->Unlock();
    }

    // Each position is taken from the first 12 bytes of a vertex, stepping by the root's stride.
    std::vector<math::Vector3> positions(root->vertexCount);
    if (root->vertexCount > 0)
    {
        void* data = nullptr;
        if (!root->vertexBuffer || gfx::Failed(root->vertexBuffer->Lock(0, 0, &data, gfx::Lock::ReadOnly)) ||
            !data)
        {
            g_EngineLog.Print("CVMeshNode::CreateOBBTree(): FEHLER konnte VB nicht locken!");
            throw 0;
        }
        const uint8_t* vertex = static_cast<const uint8_t*>(data);
        for (uint32_t v = 0; v < root->vertexCount; ++v, vertex += root->vertexStride)
            std::memcpy(&positions[v], vertex, sizeof(math::Vector3));
        root->vertexBuffer->Unlock();
    }

    // A node without faces gets an empty tree, which every query skips.
    const int faces = static_cast<int>(indices.size() / 3);
    tree = new CVTriangleTree(indices.data(), faces, positions.data());
    return 1;
}

void CVBaseMesh::CreateOBBTrees()
{
    // Pre-order, the same node order as the node matrices.
    CreateOBBTree();
    for (int32_t i = 0; i < childCount; ++i)
        children[i]->CreateOBBTrees();
}

// ---------------------------------------------------------------------------------------------
// Box collision

int CVBaseMesh::Collide(const SOBB* box, const math::Matrix* nodeMatrices, SContactList* hits)
{
    // The cursor is a copy, so the recursion can advance it.
    const math::Matrix* cursor = nodeMatrices;
    return CollideOBB(box, cursor, hits);
}

int CVBaseMesh::CollideOBB(const SOBB* box, const math::Matrix*& cursor, SContactList* hits)
{
    // The walk is pre-order, with one matrix per node: for a root with children A (which has child
    // A1) and B, the nodes use m[0], m[1], m[2] and m[3].
    const math::Matrix* matrix = cursor;
    math::Matrix inverse;
    // A singular node matrix (a node scaled to nothing) has no node space to test in.
    if (tree && math::MatrixInverse(&inverse, nullptr, matrix))
    {
        SOBB local;
        // The box is brought into node space so the tree can be tested without transforming it.
        TransformOBB(&local, box, &inverse);
        if (tree->CollideOBB(&local, hits))
        {
            if (hits && hits->entries)
            {
                // Only the contacts added since first are mapped from node space back to world
                // space.
                for (int i = hits->first; i < hits->count; ++i)
                    math::Vec3TransformCoordArray(hits->entries[i].triangle, sizeof(math::Vector3),
                                                  hits->entries[i].triangle, sizeof(math::Vector3), matrix,
                                                  3);
            }
            // The walk stops at the first node hit, so later nodes add no contacts.
            return 1;
        }
    }
    for (int32_t i = 0; i < childCount; ++i)
    {
        ++cursor;
        if (children[i]->CollideOBB(box, cursor, hits))
            return 1;
    }
    return 0;
}

void CVBaseMesh::CollectOBBs(const math::Matrix*& cursor, std::vector<SOBB>& out)
{
    // Nodes without a tree add nothing but still take their matrix slot.
    if (tree && tree->box)
        out.push_back(*tree->box->Transform(*cursor));
    for (int32_t i = 0; i < childCount; ++i)
    {
        ++cursor;
        children[i]->CollectOBBs(cursor, out);
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CVBaseMesh::RenderNodes(uint32_t subset, const math::Matrix*& cursor) const
{
    // Subsets beyond this node's count are skipped, but the children are still walked so the
    // cursor stays aligned.
    if (subset < subsetCount && subsets[subset].FaceCount > 0 && indexBuffers[subset])
    {
        const dx::AttributeRange& range = subsets[subset];
        g_pD3DDevice->SetTransform(gfx::Transform::World, cursor);
        g_pD3DDevice->SetIndices(indexBuffers[subset]);
        g_pD3DDevice->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, range.VertexStart,
                                           range.VertexCount, 0, range.FaceCount);
    }
    for (int32_t i = 0; i < childCount; ++i)
    {
        ++cursor;
        children[i]->RenderNodes(subset, cursor);
    }
}

void TransformOBB(SOBB* out, const SOBB* in, const math::Matrix* m)
{
    math::Matrix linear = *m;
    // With the translation removed, the axes are only rotated and scaled.
    linear._41 = linear._42 = linear._43 = 0.0f;
    SOBB result;
    for (int i = 0; i < 3; ++i)
        math::Vec3TransformCoord(&result.axes[i], &in->axes[i], &linear);
    math::Vec3TransformCoord(&result.center, &in->center, &linear);
    // The translation is added back for the centre alone; for example, centre (1,0,0) with no
    // rotation and translation (5,0,0) gives (6,0,0).
    result.center.x += m->_41;
    result.center.y += m->_42;
    result.center.z += m->_43;
    // Half extents are copied as they are; any scale in m shows up in the length of the axes
    // instead.
    result.halfExtents = in->halfExtents;
    *out = result;
}
