// Writer of the terrain file and the height-field terrain builder.

#include "tools/TerrainWriter.h"

#include <algorithm> // Required for: std::min, std::max
#include <cstring>   // Required for: std::memcpy

#include "engine/collision/CVTriangleTree.h" // Required for: CVTriangleTree
#include "foundation/CVFileInMemory.h"       // Required for: CVFileInMemory
#include "foundation/CVFileLib.h"            // Required for: CVFileLib
#include "tools/TriangleTreeWriter.h"        // Required for: WriteTriangleTree

namespace tools
{

namespace
{

// Writes value's in-memory bytes as they are, so each field lands in the file with the host's size
// and byte order.
template <typename T> void Put(CVFileInMemory& out, const T& value)
{
    out.Write(&value, sizeof(value));
}

// Writes n zero bytes in chunks of at most 32; n = 40 writes 32 and then 8, and n = 0 writes
// nothing.
void PutZeros(CVFileInMemory& out, uint32_t n)
{
    const uint8_t zeros[32] = {};
    while (n > 0)
    {
        const uint32_t k = n < sizeof zeros ? n : static_cast<uint32_t>(sizeof zeros);
        out.Write(zeros, k);
        n -= k;
    }
}

void WritePage(CVFileInMemory& out, const STerrainPageRecord& page)
{
    Put(out, page.version);
    Put(out, page.min);
    Put(out, page.max);
    Put(out, page.matrix);
    Put(out, page.scale);
    PutZeros(out, 4);
    Put(out, page.pageX);
    Put(out, page.pageZ);
    // The water flag is one byte; alpha and texture follow only when it is set, and an absent
    // texture is passed as a null pointer.
    const uint8_t hasWater = page.hasWater ? 1 : 0;
    Put(out, hasWater);
    if (page.hasWater)
    {
        Put(out, page.waterAlpha);
        out.WriteString(page.waterTexture ? page.waterTexture->c_str() : nullptr);
    }
    const uint8_t hasMaterial = page.material ? 1 : 0;
    Put(out, hasMaterial);
    if (page.material)
        WriteMaterialRecord(out, *page.material);
    WriteMeshFile(out, page.mesh);
}

void WritePatch(CVFileInMemory& out, const STerrainPatchRecord& patch)
{
    Put(out, patch.version);
    Put(out, patch.min);
    Put(out, patch.max);
    // 28 bytes: the int32, 2 x uint16, 2 x int32, 2 x uint16 and 2 x int32 of zeros before the
    // draw count.
    PutZeros(out, 4 + 2 + 2 + 4 + 4 + 2 + 2 + 4 + 4);
    Put(out, patch.drawCount);
    PutZeros(out, 2 + 12 + 12);
    const uint8_t hasWater = patch.water ? 1 : 0;
    Put(out, hasWater);
    if (patch.water)
        WriteWaterPatchRecord(out, *patch.water);
    Put(out, patch.subset);
    PutZeros(out, 4);
    // With no tree the record ends after the int32 0.
    if (patch.tree)
        WriteTriangleTree(out, *patch.tree);
}

// The page mesh's vertex: 12 bytes position, 4 bytes colour and two uv pairs of 8 bytes, 32 in
// all; the assert pins that size because it is the mesh stride.
struct STerrainVertex
{
    math::Vector3 position;
    uint32_t color;
    float u0, v0, u1, v1;
};
static_assert(sizeof(STerrainVertex) == 32);

} // namespace

// The count fields come from the record, not from the vectors, so pages and patches are written
// however many there are; a sound file needs them to agree.
void WriteTerrainFile(CVFileInMemory& out, const STerrainFileRecord& record)
{
    Put(out, record.version);
    Put(out, record.waterFlag);
    out.WriteString(record.waterTexture ? record.waterTexture->c_str() : nullptr);
    Put(out, record.waterAlpha);
    Put(out, record.waterLevel);
    PutZeros(out, 12);
    Put(out, record.pagesPerSide);
    Put(out, record.pageSize);
    Put(out, record.patchesPerSide);
    Put(out, record.patchesPerPageSide);
    Put(out, record.patchesPerPage);
    PutZeros(out, 8);
    Put(out, record.patchSize);
    Put(out, record.scale);
    for (const STerrainPageRecord& page : record.pages)
        WritePage(out, page);
    for (const STerrainPatchRecord& patch : record.patches)
        WritePatch(out, patch);
    const uint8_t hasMaterial = record.material ? 1 : 0;
    Put(out, hasMaterial);
    if (record.material)
        WriteMaterialRecord(out, *record.material);
}

bool SaveTerrainLibrary(const char* path, const CVFileInMemory& terrain)
{
    CVFileLib library;
    // The one entry is named TerraDat and stored raw; Save's non-zero result is taken as success.
    if (!library.AddFileFromMemory(terrain.data, terrain.size, "TerraDat", 0))
        return false;
    return library.Save(path) != 0;
}

STerrainFileRecord MakeHeightfieldTerrain(const SHeightfieldTerrain& spec)
{
    const int n = spec.pagesPerSide;
    const int m = spec.patchesPerPageSide;
    const int p = n * m;
    // At least one cell per patch side, so cellSize never divides by zero and every patch has one
    // triangle pair or more.
    const int cells = spec.cellsPerPatchSide < 1 ? 1 : spec.cellsPerPatchSide;
    // A page's world size: with M = 2 and patchSize 64 it is 128, and page px starts at x = px *
    // 128.
    const int pageSize = m * spec.patchSize;
    const float cellSize = static_cast<float>(spec.patchSize) / static_cast<float>(cells);

    STerrainFileRecord file;
    file.waterFlag = spec.terrainWater ? 1 : 0;
    file.waterTexture = spec.waterTexture;
    file.waterAlpha = spec.waterAlpha;
    file.waterLevel = spec.waterLevel;
    file.pagesPerSide = n;
    file.pageSize = pageSize;
    file.patchesPerSide = p;
    file.patchesPerPageSide = m;
    file.patchesPerPage = m * m;
    file.patchSize = spec.patchSize;
    file.material = spec.terrainMaterial;
    // All P x P patches are allocated first, because each page fills its own M x M block of the
    // global grid, not a contiguous run.
    file.patches.resize(static_cast<size_t>(p) * static_cast<size_t>(p));

    for (int pz = 0; pz < n; ++pz)
        for (int px = 0; px < n; ++px)
        {
            STerrainPageRecord page;
            const float originX = static_cast<float>(px * pageSize);
            const float originZ = static_cast<float>(pz * pageSize);
            page.pageX = px;
            page.pageZ = pz;
            math::MatrixTranslation(&page.matrix, originX, 0.0f, originZ);
            page.hasWater = spec.pageWater;
            page.waterAlpha = spec.waterAlpha;
            page.waterTexture = spec.waterTexture;
            page.material = spec.pageMaterial;
            page.mesh.fvf = 0x242;
            page.mesh.stride = sizeof(STerrainVertex);
            page.mesh.root.hasTree = false; // the patches carry the trees

            std::vector<STerrainVertex> vertices;
            float pageMinY = 9999999.0f, pageMaxY = -9999999.0f;
            for (int i = 0; i < m; ++i) // patch row along z
                for (int j = 0; j < m; ++j)
                {
                    // The patch's own (cells + 1)^2 vertices, positions in world units as stored.
                    const auto first = static_cast<uint32_t>(vertices.size());
                    std::vector<math::Vector3> positions;
                    // Patch origin in world units: page px = 1 (origin 128) and patch j = 1 of
                    // size 64 give x0 = 192.
                    const float x0 = originX + static_cast<float>(j * spec.patchSize);
                    const float z0 = originZ + static_cast<float>(i * spec.patchSize);
                    for (int r = 0; r <= cells; ++r)
                        for (int c = 0; c <= cells; ++c)
                        {
                            const float x = x0 + static_cast<float>(c) * cellSize;
                            const float z = z0 + static_cast<float>(r) * cellSize;
                            const math::Vector3 position{x, spec.height(x, z), z};
                            const uint32_t color = spec.color ? spec.color(x, z) : 0xFFFFFFFFu;
                            // Set 0 runs from 0 to 1 across the page and set 1 repeats every 32
                            // units; x = 192 on the page from 128 of size 128 gives u0 = 0.5 and
                            // u1 = 6.
                            vertices.push_back({position, color, (x - originX) / static_cast<float>(pageSize),
                                                (z - originZ) / static_cast<float>(pageSize), x / 32.0f,
                                                z / 32.0f});
                            positions.push_back(position);
                        }
                    // Two triangles per cell, their normals (c1 - c0) x (c2 - c0) up.
                    SMeshSubsetRecord subset;
                    std::vector<uint16_t> local;
                    const int row = cells + 1;
                    for (int r = 0; r < cells; ++r)
                        for (int c = 0; c < cells; ++c)
                        {
                            // a is the cell's corner, b the next column, cc the next row and d the
                            // diagonal; the cell is split along b-cc.
                            const int a = r * row + c, b = a + 1, cc = a + row, d = cc + 1;
                            const int tri[6] = {a, cc, b, b, cc, d};
                            for (int t : tri)
                            {
                                // local indexes the patch's own positions for its tree. The
                                // subset's indices add first to address the page's vertex buffer
                                // and must fit 16 bits: 4 cells and 2 x 2 patches give 100 page
                                // vertices.
                                local.push_back(static_cast<uint16_t>(t));
                                subset.indices.push_back(static_cast<uint16_t>(first + t));
                            }
                        }
                    // The patch's index within the page, row-major, used both as attribute id and
                    // as the patch's subset number.
                    const int k = i * m + j;
                    subset.attribId = static_cast<uint32_t>(k);
                    subset.faceStart = 0;
                    subset.vertexStart = first;
                    subset.vertexCount = static_cast<uint32_t>(positions.size());
                    page.mesh.root.subsets.push_back(subset);

                    // The global grid cell has row pz * M + i and column px * M + j, at row * P +
                    // column; pz 1, i 0, px 0, j 1 with M 2 and P 4 give 2 * 4 + 1 = 9.
                    STerrainPatchRecord& patch =
                        file.patches[static_cast<size_t>((pz * m + i) * p + (px * m + j))];
                    patch.min = patch.max = positions[0];
                    for (const math::Vector3& q : positions)
                    {
                        patch.min = {std::min(patch.min.x, q.x), std::min(patch.min.y, q.y),
                                     std::min(patch.min.z, q.z)};
                        patch.max = {std::max(patch.max.x, q.x), std::max(patch.max.y, q.y),
                                     std::max(patch.max.z, q.z)};
                    }
                    pageMinY = std::min(pageMinY, patch.min.y);
                    pageMaxY = std::max(pageMaxY, patch.max.y);
                    patch.subset = k;
                    // Zero in the spec means the triangle count: 4 cells per side give 2 * 16 =
                    // 32.
                    patch.drawCount =
                        spec.drawCount ? spec.drawCount : static_cast<uint16_t>(local.size() / 3);
                    // Built from the local indices and the patch's own positions, so the tree
                    // holds only this patch, in world coordinates.
                    patch.tree = std::make_shared<CVTriangleTree>(
                        local.data(), static_cast<int>(local.size() / 3), positions.data());
                    // Page water only for patches whose lowest vertex is below waterLevel; the
                    // quad spans the patch's x and z bounds at that height.
                    if (spec.pageWater && patch.min.y < spec.waterLevel)
                        patch.water = WaterQuad({patch.min.x, spec.waterLevel, patch.min.z},
                                                {patch.max.x, spec.waterLevel, patch.max.z});
                }

            page.min = {originX, pageMinY, originZ};
            page.max = {originX + static_cast<float>(pageSize), pageMaxY,
                        originZ + static_cast<float>(pageSize)};
            page.mesh.vertices.resize(vertices.size() * sizeof(STerrainVertex));
            std::memcpy(page.mesh.vertices.data(), vertices.data(), page.mesh.vertices.size());
            // Pages are appended with pz outer and px inner, so page (px, pz) is entry pz * N +
            // px.
            file.pages.push_back(std::move(page));
        }
    return file;
}

} // namespace tools
