// CVTerrainPage: the page record, scaling of the page mesh into world space, the page's height
// query and the per-frame queue of its patches to draw.

#include "engine/world/CVTerrainPage.h"

#include <cmath>   // Required for: std::trunc, std::isfinite
#include <cstring> // Required for: std::strlen, std::memcpy

#include "engine/collision/CVTriangleTree.h" // Required for: CVTriangleTree::GetHeights
#include "engine/scene/CVMaterialManager.h"  // Required for: g_MaterialManager
#include "engine/scene/CVMesh.h"             // Required for: CVMesh
#include "engine/world/CVTerrainManager.h"   // Required for: CVTerrainManager
#include "engine/world/CVTerrainPatch.h"     // Required for: CVTerrainPatch
#include "engine/world/CVWaterManager.h"     // Required for: CVWaterManager
#include "engine/world/CVWaterPatch.h"       // Required for: CVWaterPatch::AddToManager
#include "foundation/CVFileInMemory.h"       // Required for: CVFileInMemory
#include "foundation/CVLog.h"                // Required for: g_EngineLog

namespace
{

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

// trunc(value) as an int, false when it is not a number or beyond the int range.
bool TruncToInt(float value, int* out)
{
    const float t = std::trunc(value);
    if (!std::isfinite(t) || t < -2147483520.0f || t > 2147483520.0f)
        return false;
    *out = static_cast<int>(t);
    return true;
}

// Where page number `index` begins, in units before scaling. In 64 bits: the header's page size
// times the page number need not fit in an int.
float PageOffset(long long index)
{
    return static_cast<float>(index * CVTerrainManager::s_nPageSize);
}

} // namespace

CVTerrainPage::CVTerrainPage(CVFileInMemory& stream, CVTerrainManager* newOwner) : owner(newOwner)
{
    math::MatrixIdentity(&matrix);
    if (Remaining(stream) < sizeof(float))
    {
        Refuse("Datensatz unvollständig");
        return;
    }
    const float version = ReadValue<float>(stream);
    if (version != kVersion)
    {
        g_EngineLog.Printf("FEHLER in CVTerrainPage::CVTerrainPage(): %f Falsche Dateiversion, benötigt: %f",
                           static_cast<double>(version), 1.2);
        CVTerrainManager::s_bValid = 0;
        return;
    }
    if (Remaining(stream) < kHeadBytes - sizeof(float))
    {
        Refuse("Datensatz unvollständig");
        return;
    }
    stream.Read(&min, sizeof min).Read(&max, sizeof max);
    stream.Read(&matrix, sizeof matrix);
    stream.Read(&scale, sizeof scale);
    (void)ReadValue<int32_t>(stream);
    pageX = ReadValue<int32_t>(stream);
    pageZ = ReadValue<int32_t>(stream);

    const uint8_t hasWater = ReadValue<uint8_t>(stream);
    if (hasWater)
    {
        water = new CVWaterManager();
        water->SetScale(matrix._11, matrix._22, matrix._33);
        waterAlpha = ReadValue<uint8_t>(stream);
        stream.ReadString(waterTexture);
    }

    // The page's patches, attached before their records are read.
    const int m = CVTerrainManager::s_nPatchesPerPageSide;
    const int n = owner ? owner->pagesPerSide : 0;
    const int p = owner ? owner->patchesPerSide : 0;
    if (!owner || !owner->patches || pageX < 0 || pageZ < 0 || pageX >= n || pageZ >= n)
    {
        g_EngineLog.Printf(
            "FEHLER in CVTerrainPage::CVTerrainPage(): Seite (%i, %i) liegt außerhalb des Gitters", pageX,
            pageZ);
        Discard();
        return;
    }
    gridSize = m * m;
    grid = new CVTerrainPatch*[gridSize]();
    renderQueue = new CVTerrainPatch*[gridSize]();
    queueCount = 0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
        {
            CVTerrainPatch* patch = &owner->patches[(pageZ * m + i) * p + (pageX * m + j)];
            grid[i * m + j] = patch;
            if (patch->page)
            {
                // The same place given twice: the file is inconsistent.
                g_EngineLog.Printf("FEHLER in CVTerrainPage::CVTerrainPage(): Seite (%i, %i) doppelt", pageX,
                                   pageZ);
                Discard();
                return;
            }
            patch->SetPage(this);
        }

    const uint8_t hasMaterial = ReadValue<uint8_t>(stream);
    if (hasMaterial)
    {
        material = g_MaterialManager.LoadMaterial(stream);
        if (!material)
        {
            Refuse("Material fehlerhaft");
            return;
        }
    }

    mesh = new CVMesh();
    if (!mesh->LoadMesh(stream))
    {
        Refuse("Mesh fehlerhaft");
        return;
    }
}

void CVTerrainPage::Refuse(const char* text)
{
    g_EngineLog.Printf("FEHLER in CVTerrainPage::CVTerrainPage(): %s", text);
    Discard();
}

void CVTerrainPage::Discard()
{
    CVTerrainManager::s_bValid = 0;
    if (grid)
        for (int k = 0; k < gridSize; ++k)
            if (grid[k] && grid[k]->page == this)
                grid[k]->SetPage(nullptr);
    FreeAll();
}

void CVTerrainPage::FreeAll()
{
    g_MaterialManager.ReleaseMaterial(material);
    material = nullptr;
    if (mesh)
    {
        mesh->Release();
        delete mesh;
        mesh = nullptr;
    }
    if (water)
    {
        water->Release();
        delete water;
        water = nullptr;
    }
    delete[] waterTexture;
    waterTexture = nullptr;
    delete[] renderQueue;
    renderQueue = nullptr;
    delete[] grid;
    grid = nullptr;
    queueCount = 0;
    gridSize = 0;
}

CVTerrainPage::~CVTerrainPage()
{
    FreeAll();
}

void CVTerrainPage::SetScale(const math::Vector3* s)
{
    if (!s || !IsLoaded())
        return;
    math::Matrix inverse;
    if (!math::MatrixInverse(&inverse, nullptr, &matrix))
    {
        // The stored positions cannot be brought back to page space: the page keeps its stored
        // geometry and drawing, but has no collision and no height.
        g_EngineLog.Printf("FEHLER in CVTerrainPage::SetScale(): Matrix der Seite (%i, %i) ist singulär",
                           pageX, pageZ);
        for (int k = 0; k < gridSize; ++k)
            grid[k]->Release();
        return;
    }

    math::Matrix scaling, translation;
    math::MatrixScaling(&scaling, s->x, s->y, s->z);
    math::MatrixTranslation(&translation, PageOffset(pageX), 0.0f, PageOffset(pageZ));
    math::Matrix world;
    math::MatrixMultiply(&world, &translation, &scaling); // moved first, then scaled about the origin
    try
    {
        mesh->TransformVertices(&inverse);
    }
    catch (int)
    {
        // The buffer could not be locked (logged by the mesh): nothing was moved.
        for (int k = 0; k < gridSize; ++k)
            grid[k]->Release();
        return;
    }
    // The positions are in page space now: the matrix says so until they are moved again, so
    // that a later scaling inverts what they really carry.
    const math::Matrix previous = matrix;
    math::MatrixIdentity(&matrix);
    try
    {
        mesh->TransformVertices(&world);
        matrix = world;
    }
    catch (int)
    {
        // Back to where they were drawn before, when that lock works.
        try
        {
            mesh->TransformVertices(&previous);
            matrix = previous;
        }
        catch (int)
        {
        }
        for (int k = 0; k < gridSize; ++k)
            grid[k]->Release();
        return;
    }

    const int patchesPerPage =
        CVTerrainManager::s_nPatchesPerPage < gridSize ? CVTerrainManager::s_nPatchesPerPage : gridSize;
    for (int k = 0; k < patchesPerPage; ++k)
        grid[k]->UpdateBounds(s);

    scale = *s;
    ComputeBounds();
    for (int k = 0; k < gridSize; ++k)
    {
        if (!grid[k]->tree)
            continue; // no bounds of its own
        if (grid[k]->min.y < min.y)
            min.y = grid[k]->min.y;
        if (grid[k]->max.y > max.y)
            max.y = grid[k]->max.y;
    }
}

void CVTerrainPage::ComputeBounds()
{
    min.x = PageOffset(pageX) * scale.x;
    max.x = PageOffset(pageX + 1LL) * scale.x;
    min.z = PageOffset(pageZ) * scale.z;
    max.z = PageOffset(pageZ + 1LL) * scale.z;
    min.y = 9999999.0f;
    max.y = -9999999.0f;
}

void CVTerrainPage::InitWater()
{
    if (!water)
        return;
    water->InitBuffers(kWaterAmplitude, kWaterSpeed);
    water->SetTexture(waterTexture, waterAlpha);
    // The quads of the patch records go into the buffer, so the page water is drawn.
    for (CVWaterPatch* patch : water->patchList)
        patch->AddToManager();
}

int CVTerrainPage::GetHeights(math::Vector3* points, int count, math::Vector3* triangle)
{
    if (!points || count <= 0 || !IsLoaded() || scale.x == 0.0f || scale.z == 0.0f)
        return 0;
    const int pageSize = CVTerrainManager::s_nPageSize;
    const int patchSize = CVTerrainManager::s_nPatchSize;
    const int m = CVTerrainManager::s_nPatchesPerPageSide;
    int x = 0, z = 0;
    if (patchSize <= 0 || !TruncToInt(points[0].x / scale.x, &x) || !TruncToInt(points[0].z / scale.z, &z))
        return 0;
    // In 64 bits: the page offsets and the point may lie far apart.
    long long column = (static_cast<long long>(x) - static_cast<long long>(pageX) * pageSize) / patchSize;
    long long row = (static_cast<long long>(z) - static_cast<long long>(pageZ) * pageSize) / patchSize;
    column = column < 0 ? 0 : (column > m - 1 ? m - 1 : column);
    row = row < 0 ? 0 : (row > m - 1 ? m - 1 : row);
    const long long index = row * m + column;
    if (index < 0 || index >= gridSize)
        return 0;
    CVTerrainPatch* patch = grid[index];
    if (!patch->tree)
        return 0;
    return patch->tree->GetHeights(points, count, triangle) != 0 ? 1 : 0;
}

int CVTerrainPage::RenderPatches(const math::Vector3* cameraPosition)
{
    int sum = 0;
    if (queueCount > 0)
    {
        g_MaterialManager.SetMaterial(material);
        for (int k = 0; k < queueCount; ++k)
            sum += renderQueue[k]->Render(cameraPosition);
    }
    for (int k = 0; k < queueCount; ++k)
        renderQueue[k]->queued = 0;
    queueCount = 0;
    return sum;
}

void CVTerrainPage::RenderWater()
{
    if (water)
        water->Render();
}

int CVTerrainPage::QueuePatch(CVTerrainPatch* patch)
{
    const int previous = queueCount;
    // Once per frame: several world-tree cells may mark the same patch visible.
    if (!patch || patch->queued || !renderQueue || queueCount >= gridSize)
        return previous;
    renderQueue[queueCount++] = patch;
    patch->queued = 1;
    return previous;
}
