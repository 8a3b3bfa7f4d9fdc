// CVTerrainManager: loading a terrain file, scaling, drawing the queued patches page by page,
// the water, the height query and the patch list for the world tree.

#include "engine/world/CVTerrainManager.h"

#include <cmath>   // Required for: std::isfinite
#include <cstring> // Required for: std::strlen, std::memcpy
#include <string>  // Required for: std::string

#include "engine/core/CVCamera.h"           // Required for: g_pCamera
#include "engine/core/CVEngineGlobals.h"    // Required for: g_pD3DDevice
#include "engine/scene/CVMaterialManager.h" // Required for: g_MaterialManager
#include "engine/world/CVTerrainPage.h"     // Required for: CVTerrainPage
#include "engine/world/CVTerrainPatch.h"    // Required for: CVTerrainPatch
#include "engine/world/CVWaterManager.h"    // Required for: CVWaterManager, g_fWaterLevel, g_pWaterHeight
#include "engine/world/CVWaterPatch.h"      // Required for: CVWaterPatch::AddToManager
#include "foundation/CVFileInMemory.h"      // Required for: CVFileInMemory
#include "foundation/CVFileLib.h"           // Required for: CVFileLib
#include "foundation/CVLog.h"               // Required for: g_EngineLog
#include "foundation/WrapFloat.h"           // Required for: WrapFloat

// Defaults until a header passes the grid check in LoadFromStream; a refused header leaves the
// previous values in place.
int CVTerrainManager::s_nPageSize = 256;
int CVTerrainManager::s_nPatchesPerPageSide = 4;
int CVTerrainManager::s_nPatchesPerPage = 4 * 4;
int CVTerrainManager::s_nPatchSize = 64;
int CVTerrainManager::s_bValid = 0;

namespace
{

// Bytes left from the cursor to the end of the data, 0 for a stream without data; the cursor is
// expected to lie inside the buffer.
uint32_t Remaining(const CVFileInMemory& stream)
{
    return stream.data ? static_cast<uint32_t>(stream.data + stream.size - stream.cursor) : 0;
}

// Starts from a value-initialised T; callers check Remaining first so that the read stays inside
// the data.
template <typename T> T ReadValue(CVFileInMemory& stream)
{
    T value{};
    stream.Read(&value, sizeof value);
    return value;
}

// A new[] copy including the terminator, freed with delete[]; null stays null.
char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

// Every axis must be finite and non-zero, because the next SetScale divides the water level by
// this value's y.
bool IsUsableScale(const math::Vector3& s)
{
    return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) && s.x != 0.0f && s.y != 0.0f &&
           s.z != 0.0f;
}

// The fewest bytes a page record and a patch record can take; they bound the grid a file of a
// given length can describe before anything is allocated for it.
constexpr uint64_t kMinPageBytes = CVTerrainPage::kHeadBytes + 1 + 4;
constexpr uint64_t kMinPatchBytes = CVTerrainPatch::kHeadBytes + CVTerrainPatch::kTailBytes + 1;

} // namespace

// s_bValid is set first, so the check after LoadFromStream reports only this load.
CVTerrainManager::CVTerrainManager(const char* newName)
{
    s_bValid = 1;
    SetName(newName);

    CVFileLib library;
    CVFileInMemory* entry = nullptr;
    // Example: "level1" becomes "level1.vtr"; a null name gives an empty path, no entry, and a
    // refused terrain.
    const std::string path = newName ? std::string(newName) + kExtension : std::string();
    if (newName)
    {
        if (library.Open(path.c_str()))
            entry = library.ExtractFile(kEntryName);
    }
    if (!entry)
    {
        g_EngineLog.Print("FEHLER in CVTerrainManager::CVTerrainManager() beim Laden des Terrains");
        // The line above does not say which file: the player has to know what to replace.
        g_EngineLog.Printf("FEHLER in CVTerrainManager::CVTerrainManager(): Terrain %s konnte nicht geladen "
                           "werden",
                           path.c_str());
        // The library is cleared on every path out of the constructor.
        s_bValid = 0;
        library.Clear();
        return;
    }
    // LoadFromStream sets s_bValid to 1 again itself and leaves it 0 on any refusal, which the log
    // line below reports with the path.
    LoadFromStream(*entry);
    // The extracted entry belongs to this constructor and is deleted once read, whether the load
    // succeeded or not.
    delete entry;
    library.Clear();
    if (!s_bValid)
        g_EngineLog.Printf("FEHLER in CVTerrainManager::CVTerrainManager(): Terrain %s konnte nicht geladen "
                           "werden",
                           path.c_str());
}

// s_bValid is static, so destroying any terrain marks the shared flag 0; name and water texture
// are freed here because FreeContents keeps them.
CVTerrainManager::~CVTerrainManager()
{
    g_MaterialManager.ReleaseMaterial(material);
    material = nullptr;
    s_bValid = 0;
    FreeContents();
    delete[] name;
    name = nullptr;
    delete[] waterTexture;
    waterTexture = nullptr;
}

// Frees what a load builds and leaves the terrain holding nothing; name and waterTexture survive.
// Called on every refusal after allocation and by the destructor.
void CVTerrainManager::FreeContents()
{
    for (CVTerrainPage* page : pages)
        delete page;
    pages.clear();
    if (water)
    {
        // CreateWideWater points g_pWaterHeight into this water's matrix; it is pointed back at
        // the global level before the water is deleted, so readers never follow a freed pointer.
        if (g_pWaterHeight == &water->world._42)
            g_pWaterHeight = &g_fWaterLevel;
        water->Release();
        delete water;
        water = nullptr;
    }
    // The pages deleted above held pointers into this array.
    delete[] patches;
    patches = nullptr;
    g_MaterialManager.ReleaseMaterial(material);
    material = nullptr;
}

// The old copy is freed first; a null name leaves none.
void CVTerrainManager::SetName(const char* newName)
{
    delete[] name;
    name = CopyText(newName);
}

// Checks the fixed header in two steps around the water-texture string, checks the grid against
// the bytes left, and only then commits sizes to the statics and members and reads pages, patches
// and material.
int CVTerrainManager::LoadFromStream(CVFileInMemory& stream)
{
    s_bValid = 1;
    // Covers the fixed bytes in front of the water-texture string.
    if (Remaining(stream) < kHeadBytes)
    {
        g_EngineLog.Print("FEHLER in CVTerrainManager::LoadFromStream(): Kopfdaten unvollständig");
        s_bValid = 0;
        return 0;
    }
    const float version = ReadValue<float>(stream);
    if (version != kVersion)
    {
        s_bValid = 0; // an unknown file: refused without a word, as ever
        return 0;
    }
    hasWater = ReadValue<uint8_t>(stream);
    delete[] waterTexture;
    waterTexture = nullptr;
    stream.ReadString(waterTexture);
    // The string's length is only known once it is read, so the rest of the header
    // (kHeaderTailBytes, 61 bytes) is checked here.
    if (Remaining(stream) < kHeaderTailBytes)
    {
        g_EngineLog.Print("FEHLER in CVTerrainManager::LoadFromStream(): Kopfdaten unvollständig");
        s_bValid = 0;
        return 0;
    }
    waterAlpha = ReadValue<uint8_t>(stream);
    const float waterLevel = ReadValue<float>(stream);
    // Also reused at the second unused field pair further down.
    int32_t unused[3];
    stream.Read(unused, sizeof unused);
    const int32_t n = ReadValue<int32_t>(stream);
    const int32_t pageSize = ReadValue<int32_t>(stream);
    const int32_t p = ReadValue<int32_t>(stream);
    const int32_t m = ReadValue<int32_t>(stream);
    const int32_t perPage = ReadValue<int32_t>(stream);
    stream.Read(unused, 2 * sizeof(int32_t));
    const int32_t patchSize = ReadValue<int32_t>(stream);
    math::Vector3 storedScale;
    stream.Read(&storedScale, sizeof storedScale);

    // The grid must be whole and fit in the bytes that are left.
    const uint64_t pageCount = n >= 1 ? static_cast<uint64_t>(n) * static_cast<uint64_t>(n) : 0;
    const uint64_t patchCount = p >= 1 ? static_cast<uint64_t>(p) * static_cast<uint64_t>(p) : 0;
    // P must equal N x M and the per-page count M x M. Example: N 4 and M 4 need P 16 and 16
    // patches per page; N 4, M 4, P 15 is refused.
    const bool gridOk = n >= 1 && m >= 1 && pageSize >= 1 && patchSize >= 1 &&
                        static_cast<int64_t>(p) == static_cast<int64_t>(n) * m &&
                        static_cast<int64_t>(perPage) == static_cast<int64_t>(m) * m;
    // Each page and patch record takes at least the minimum bytes, so a header that claims more
    // records than the remaining bytes can hold is refused before anything is allocated.
    if (!gridOk || pageCount * kMinPageBytes + patchCount * kMinPatchBytes > Remaining(stream))
    {
        g_EngineLog.Printf(
            "FEHLER in CVTerrainManager::LoadFromStream(): ungültiges Gitter (N %i, P %i, M %i, %i "
            "Patches pro Seite, Seite %i, Patch %i)",
            n, p, m, perPage, pageSize, patchSize);
        s_bValid = 0;
        return 0;
    }

    // No global changes before this point; refusals further down go through FreeContents, but the
    // statics keep this file's values.
    g_fWaterLevel = waterLevel;
    pagesPerSide = n;
    s_nPageSize = pageSize;
    patchesPerSide = p;
    s_nPatchesPerPageSide = m;
    s_nPatchesPerPage = perPage;
    s_nPatchSize = patchSize;
    scale = storedScale;

    // One array for all P x P patches; each page record attaches to its slots in it, so it has to
    // exist before the first page is read.
    patches = new CVTerrainPatch[patchCount];
    for (uint64_t k = 0; k < pageCount; ++k)
    {
        auto* page = new CVTerrainPage(stream, this);
        pages.push_back(page);
        // The version check in a page record clears s_bValid without calling Discard, so both
        // conditions are tested; the page is already in pages, so FreeContents deletes it too.
        if (!page->IsLoaded() || !s_bValid)
        {
            s_bValid = 0;
            FreeContents();
            return 0;
        }
    }
    for (uint64_t k = 0; k < patchCount; ++k)
    {
        // Patch records follow all page records, in the order r x P + c, filling the slots the
        // pages attached.
        if (!patches[k].LoadPatch(stream, this))
        {
            s_bValid = 0;
            FreeContents();
            return 0;
        }
    }

    // The material comes last; a null result from the manager refuses the whole terrain.
    const uint8_t hasMaterial = ReadValue<uint8_t>(stream);
    if (hasMaterial)
    {
        material = g_MaterialManager.LoadMaterial(stream);
        if (!material)
        {
            g_EngineLog.Print("FEHLER in CVTerrainManager::LoadFromStream(): Material fehlerhaft");
            s_bValid = 0;
            FreeContents();
            return 0;
        }
    }

    // Page water takes its quads from the patch records, so it is set up only after all of them
    // are read.
    for (CVTerrainPage* page : pages)
        page->InitWater();
    // CreateWideWater reads g_fWaterLevel, which was set from this header above.
    if (hasWater)
        CreateWideWater();
    return 1;
}

void CVTerrainManager::CreateWideWater()
{
    // Tiles a square of side 2 x kWideExtent at height 0; the surface height comes from world._42.
    water = new CVWaterManager();
    // Column by column (x outer, z inner); whole multiples of the quad size, exact in float.
    constexpr float size = CVWaterManager::kWideQuadSize;
    // Example: an extent of 1000 and a quad size of 250 give 8 steps per side, 64 patches.
    constexpr int steps = static_cast<int>(2.0f * CVWaterManager::kWideExtent / size);
    for (int i = 0; i < steps; ++i)
        for (int k = 0; k < steps; ++k)
        {
            const float x0 = -CVWaterManager::kWideExtent + static_cast<float>(i) * size;
            const float z0 = -CVWaterManager::kWideExtent + static_cast<float>(k) * size;
            water->CreateWaterPatch(math::Vector3{x0, 0.0f, z0}, math::Vector3{x0 + size, 0.0f, z0 + size});
        }
    water->SetTexture(waterTexture, waterAlpha);
    water->InitBuffers(kWaterAmplitude, kWaterSpeed);
    // From here the global water height follows this surface's translation, so it rises and falls
    // with the waves.
    g_pWaterHeight = &water->world._42;
    for (CVWaterPatch* patch : water->patchList)
        patch->AddToManager();
    water->baseHeight = g_fWaterLevel;
    // Until its first draw the surface stands where that draw (phase 0) will put it.
    water->world._42 = water->baseHeight + water->amplitude * std::sin(water->phase);
}

void CVTerrainManager::SetScale(math::Vector3 s)
{
    // pagesPerSide stays 0 until a header is accepted, so an empty terrain has nothing to scale.
    if (pagesPerSide <= 0)
        return;
    if (!IsUsableScale(s))
    {
        g_EngineLog.Printf("FEHLER in CVTerrainManager::SetScale(): Skalierung (%f, %f, %f) ist unbrauchbar",
                           static_cast<double>(s.x), static_cast<double>(s.y), static_cast<double>(s.z));
        return;
    }
    // Each page undoes its stored matrix and applies s; a page that fails keeps its geometry.
    for (CVTerrainPage* page : pages)
        page->SetScale(&s);
    // From the old y scale to the new: level 10 with stored y 2 and new y 5 becomes 10 / 2 x 5 =
    // 25.
    if (scale.y != 0.0f && std::isfinite(scale.y))
        g_fWaterLevel = g_fWaterLevel / scale.y * s.y;
    else
        g_EngineLog.Print(
            "WARNUNG in CVTerrainManager::SetScale(): gespeicherte Skalierung ist 0, Wasserhöhe bleibt");
    if (water)
    {
        water->baseHeight = g_fWaterLevel;
        // Same phase formula as CreateWideWater, so the surface moves to the new level at once.
        water->world._42 = water->baseHeight + water->amplitude * std::sin(water->phase);
    }
    // Stored last, so the next call divides by this scale.
    scale = s;
}

int CVTerrainManager::Render(const math::Vector3* cameraPosition)
{
    if (!s_bValid)
    {
        g_EngineLog.Print("Terrain ungültig!");
        return 0;
    }
    if (!g_pD3DDevice)
        return 0;
    math::Matrix identity;
    math::MatrixIdentity(&identity);

    // Identity world transform: SetScale has already moved the page vertices into world space.
    g_pD3DDevice->SetRenderState(gfx::RenderState::Lighting, 0);
    g_pD3DDevice->SetFVF(CVWaterManager::kFVF);
    g_pD3DDevice->SetTransform(gfx::Transform::World, &identity);
    g_MaterialManager.SetMaterial(material);

    using namespace gfx;
    // Stage 0 modulates texture 0 with the incoming colour; stage 1 multiplies by the texture of
    // coordinate set 1 and doubles the result. Stage 0 clamps instead of wrapping.
    g_pD3DDevice->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
    g_pD3DDevice->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
    g_pD3DDevice->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    g_pD3DDevice->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Current);
    g_pD3DDevice->SetTextureStageState(1, TextureStageState::TexCoordIndex, 1);
    g_pD3DDevice->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Modulate2X);
    g_pD3DDevice->SetTextureStageState(1, TextureStageState::ColorArg1, TextureArg::Texture);
    g_pD3DDevice->SetTextureStageState(1, TextureStageState::ColorArg2, TextureArg::Current);
    g_pD3DDevice->SetSamplerState(0, SamplerState::AddressU, TextureAddress::Clamp);
    g_pD3DDevice->SetSamplerState(0, SamplerState::AddressV, TextureAddress::Clamp);

    // Each page draws and then empties its queue, which QueuePatch filled during the world-tree
    // pass.
    int sum = 0;
    for (CVTerrainPage* page : pages)
        sum += page->RenderPatches(cameraPosition);

    // Restored afterwards: stage 1 off, wrap addressing, lighting on.
    g_pD3DDevice->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Disable);
    g_pD3DDevice->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    g_pD3DDevice->SetSamplerState(0, SamplerState::AddressU, TextureAddress::Wrap);
    g_pD3DDevice->SetSamplerState(0, SamplerState::AddressV, TextureAddress::Wrap);
    g_pD3DDevice->SetRenderState(gfx::RenderState::Lighting, 1);
    return sum;
}

void CVTerrainManager::RenderWater(float)
{
    if (water)
    {
        // Without a camera the wide water is placed as if the camera stood at the origin.
        const float x = g_pCamera ? g_pCamera->position.x : 0.0f;
        const float z = g_pCamera ? g_pCamera->position.z : 0.0f;
        // The camera's x and z, each minus WrapFloat of it by the quad size.
        water->SetPosition(x - WrapFloat(x, CVWaterManager::kWideQuadSize),
                           z - WrapFloat(z, CVWaterManager::kWideQuadSize));
        water->Render();
        return;
    }
    // The pages' own waters are drawn only when there is no terrain-wide water.
    for (CVTerrainPage* page : pages)
        page->RenderWater();
}

// Linear search, first match wins; the bounds are half-open, so a point on an edge two pages share
// belongs to only one of them.
CVTerrainPage* CVTerrainManager::FindPage(float x, float z) const
{
    for (CVTerrainPage* page : pages)
        if (page->min.x <= x && x < page->max.x && page->min.z <= z && z < page->max.z)
            return page;
    return nullptr;
}

int CVTerrainManager::GetHeights(math::Vector3* points, int count, math::Vector3* triangle)
{
    // Null or empty input writes nothing and still returns 1.
    if (!points || count <= 0)
        return 1;
    CVTerrainPage* page = FindPage(points[0].x, points[0].z);
    if (page && page->GetHeights(points, count, triangle))
        return 1;
    for (int i = 0; i < count; ++i)
        points[i].y = g_fWaterLevel;
    return 1;
}

float* CVTerrainManager::GetBoundingBox(float* box)
{
    if (!box)
        return box;
    bool first = true;
    math::Vector3 lo{0, 0, 0}, hi{0, 0, 0};
    for (CVTerrainPage* page : pages)
    {
        // Pages refused while loading have no grid.
        if (!page->grid)
            continue;
        for (int k = 0; k < page->gridSize; ++k)
        {
            const CVTerrainPatch* patch = page->grid[k];
            // The first patch sets both corners, so the box does not drift toward 0; with no
            // patches the box is all zeros.
            if (first)
            {
                lo = patch->min;
                hi = patch->max;
                first = false;
                continue;
            }
            lo.x = patch->min.x < lo.x ? patch->min.x : lo.x;
            lo.y = patch->min.y < lo.y ? patch->min.y : lo.y;
            lo.z = patch->min.z < lo.z ? patch->min.z : lo.z;
            hi.x = patch->max.x > hi.x ? patch->max.x : hi.x;
            hi.y = patch->max.y > hi.y ? patch->max.y : hi.y;
            hi.z = patch->max.z > hi.z ? patch->max.z : hi.z;
        }
    }
    const float values[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    std::memcpy(box, values, sizeof values);
    return box;
}

void CVTerrainManager::CollectPatches(std::vector<CVSceneObject*>* list)
{
    if (!list)
        return;
    for (CVTerrainPage* page : pages)
    {
        if (!page->grid)
            continue;
        // The static count comes from the last header read, so it is capped by this page's own
        // grid.
        const int n = s_nPatchesPerPage < page->gridSize ? s_nPatchesPerPage : page->gridSize;
        for (int k = 0; k < n; ++k)
            list->push_back(page->grid[k]);
    }
}
