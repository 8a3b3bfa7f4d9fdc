// CVTerrainPatch: the patch record, bounds from the page mesh after scaling, drawing through the
// page's queue and collision of moving 3D objects against the patch's triangle tree.

#include "engine/world/CVTerrainPatch.h"

#include "engine/collision/CVOrientedBox.h"       // Required for: CVOrientedBox
#include "engine/collision/CVTriangleTree.h"      // Required for: CVTriangleTree
#include "engine/collision/TriangleTreeCompact.h" // Required for: triangle_tree::BuildWithoutFinder
#include "engine/scene/CV3DObject.h"              // Required for: CV3DObject
#include "engine/scene/CVMesh.h"                  // Required for: CVMesh
#include "engine/world/CVTerrainManager.h"        // Required for: CVTerrainManager::s_bValid
#include "engine/world/CVTerrainPage.h"           // Required for: CVTerrainPage
#include "engine/world/CVWaterManager.h"          // Required for: CVWaterManager, GetWaterHeightAt
#include "engine/world/CVWaterPatch.h"            // Required for: CVWaterPatch
#include "engine/world/ShadowGround.h"            // Required for: GetShadowCorners
#include "foundation/CVFileInMemory.h"            // Required for: CVFileInMemory
#include "foundation/CVLog.h"                     // Required for: g_EngineLog

namespace
{

constexpr int kShadowCorners = 6;

uint32_t Remaining(const CVFileInMemory& stream)
{
    return stream.data ? static_cast<uint32_t>(stream.data + stream.size - stream.cursor) : 0;
}

template <typename T> T ReadValue(CVFileInMemory& stream)
{
    T value{};
    stream.Read(&value, sizeof value);
    return value;
}

bool Refuse(const char* text)
{
    g_EngineLog.Printf("FEHLER in CVTerrainPatch::LoadPatch(): %s", text);
    CVTerrainManager::s_bValid = 0;
    return false;
}

} // namespace

CVTerrainPatch::CVTerrainPatch()
{
    type = kType;
    isStatic = 1;
}

CVTerrainPatch::~CVTerrainPatch()
{
    Release();
}

void CVTerrainPatch::Release()
{
    delete tree;
    tree = nullptr;
}

void CVTerrainPatch::SetWorldBox()
{
    CVOrientedBox box(min, max);
    *worldBox = box.localBox;
    for (int a = 0; a < 3; ++a)
        (&worldBox->halfExtents.x)[a] *= kBoxShrink;
}

bool CVTerrainPatch::LoadPatch(CVFileInMemory& stream, CVTerrainManager*)
{
    if (Remaining(stream) < sizeof(float))
        return Refuse("Datensatz unvollständig");
    const float version = ReadValue<float>(stream);
    if (version != kVersion)
    {
        g_EngineLog.Print("FEHLER in CVTerrainPatch::LoadPatch(): Falsche Dateiversion");
        CVTerrainManager::s_bValid = 0;
        return false;
    }
    if (Remaining(stream) < kHeadBytes - sizeof(float))
        return Refuse("Datensatz unvollständig");

    stream.Read(&min, sizeof min).Read(&max, sizeof max);
    SetWorldBox();
    // Fields the engine does not use: int32, 2 x uint16, 2 x int32, 2 x uint16, 2 x int32.
    uint8_t unused[4 + 2 + 2 + 4 + 4 + 2 + 2 + 4 + 4];
    stream.Read(unused, sizeof unused);
    drawCount = ReadValue<uint16_t>(stream);
    uint8_t unusedTail[2 + 12 + 12];
    stream.Read(unusedTail, sizeof unusedTail);

    const uint8_t hasWater = ReadValue<uint8_t>(stream);
    if (hasWater)
    {
        if (page && page->water)
        {
            waterPatch = page->water->AddWaterPatch(stream);
            if (!waterPatch)
                return Refuse("Wasser-Patch fehlerhaft");
        }
        else
        {
            // A quad for a page without water: read past it to keep in step.
            CVWaterPatch skipped;
            if (!skipped.LoadWaterPatch(stream))
                return Refuse("Wasser-Patch fehlerhaft");
        }
    }

    if (Remaining(stream) < kTailBytes)
        return Refuse("Datensatz unvollständig");
    subset = ReadValue<int32_t>(stream);
    (void)ReadValue<int32_t>(stream);
    if (!page || !page->mesh || subset < 0 || static_cast<uint32_t>(subset) >= page->mesh->subsetCount)
    {
        g_EngineLog.Printf("FEHLER in CVTerrainPatch::LoadPatch(): Subset %i außerhalb der Tabelle", subset);
        CVTerrainManager::s_bValid = 0;
        return false;
    }

    delete tree;
    {
        // As the tree UpdateBounds builds, this one does without the finder.
        const triangle_tree::BuildWithoutFinder withoutFinder;
        tree = new CVTriangleTree(stream);
    }
    if (tree->IsEmpty())
    {
        delete tree;
        tree = nullptr;
        return Refuse("Kollisionsbaum fehlerhaft");
    }
    return true;
}

void CVTerrainPatch::SetPage(CVTerrainPage* newPage)
{
    page = newPage;
}

void CVTerrainPatch::UpdateBounds(const math::Vector3*)
{
    delete tree;
    tree = nullptr;
    int built = 1;
    if (page && page->mesh)
    {
        // The plane asks a patch a few questions a frame, which the walk over the compact copy
        // answers in microseconds: the finder's time and memory are not spent at all.
        const triangle_tree::BuildWithoutFinder withoutFinder;
        built = page->mesh->GetOBBTree(static_cast<unsigned>(subset), &tree);
    }
    if (built != 0 || !tree || tree->IsEmpty() || !tree->box)
    {
        delete tree;
        tree = nullptr;
        // Bounds and box stay as they were; without a tree the patch has no contact and no height.
        g_EngineLog.Printf("FEHLER in CVTerrainPatch::UpdateBounds(): kein Kollisionsbaum für Subset %i",
                           subset);
        return;
    }
    // The patch only queries its tree, and the compact copy answers every query: the nodes are
    // most of the tree's memory.
    tree->DropNodes();
    const SOBB& root = tree->box->localBox;
    min = {root.center.x - root.halfExtents.x, root.center.y - root.halfExtents.y,
           root.center.z - root.halfExtents.z};
    max = {root.center.x + root.halfExtents.x, root.center.y + root.halfExtents.y,
           root.center.z + root.halfExtents.z};
    *worldBox = root;
    worldBox->halfExtents.x *= kBoxShrink;
    worldBox->halfExtents.y *= kBoxShrink;
    worldBox->halfExtents.z *= kBoxShrink;
}

int CVTerrainPatch::Render(const math::Vector3*)
{
    if (page && page->mesh)
        page->mesh->RenderSubset(subset);
    ResetFrameState();
    return drawCount;
}

void CVTerrainPatch::SetVisible()
{
    if (page)
        page->QueuePatch(this);
    visible = 1;
}

void CVTerrainPatch::FitShadowCorners(math::Vector3* corners) const
{
    if (tree)
    {
        const auto mask = static_cast<uint32_t>(tree->GetHeights(corners, kShadowCorners, nullptr));
        if (mask != 0xFFFFFFFFu)
        {
            int source = 0; // no corner hit: corner 0 keeps its height and lends it
            for (int c = 0; c < kShadowCorners; ++c)
                if (mask & (1u << c))
                {
                    source = c;
                    break;
                }
            const float y = corners[source].y;
            for (int c = 0; c < kShadowCorners; ++c)
                if (!(mask & (1u << c)))
                    corners[c].y = y;
        }
    }
    for (int c = 0; c < kShadowCorners; ++c)
    {
        const float water = GetWaterHeightAt(corners[c].x, corners[c].z);
        if (corners[c].y < water)
            corners[c].y = water;
    }
}

int CVTerrainPatch::Collide(CVSceneObject* other)
{
    if (!other || other->type != CV3DObject::kType || !tree)
        return 0;
    auto* object = static_cast<CV3DObject*>(other);

    if (math::Vector3* corners = GetShadowCorners(object, 1))
        FitShadowCorners(corners);

    SContactList& list = object->contacts;
    list.first = list.count;
    list.tag = this;

    CVTriangleTree* meshTree = object->mesh ? object->mesh->GetTriangleTree() : nullptr;
    if (meshTree && object->worldMatrix && tree->CollideTree(meshTree, object->worldMatrix, &list))
        return 1;
    if (object->sweep && tree->IntersectOBB(&object->sweep->sweptBox, &list))
        return 1;
    return 0;
}
