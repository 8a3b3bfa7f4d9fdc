// The mesh object: buffers, locks, the attribute sort and its table; see Mesh.h.

#include "platform/d3dx/Mesh.h"

#include <algorithm> // Required for: std::stable_sort, std::min, std::max
#include <cstring>   // Required for: memcpy, memset
#include <numeric>   // Required for: std::iota

#include "platform/d3dx/Result.h" // Required for: Result::InvalidMesh

namespace dx
{

namespace
{

// Each pool has its own pair of option bits, and the system-memory bit wins over the managed bit
// when both are set. For example, options of MeshOption::Managed (0x220) checked against the
// vertex bits 0x010 and 0x020 give Pool::Managed, and with neither bit set the result is
// Pool::Default.
uint32_t PoolOf(uint32_t options, uint32_t systemMem, uint32_t managed)
{
    if (options & systemMem)
        return gfx::Pool::SystemMem;
    if (options & managed)
        return gfx::Pool::Managed;
    return gfx::Pool::Default;
}

} // namespace

// The null checks cover a mesh whose buffer creation failed in CreateMeshFVF. The device reference
// released here is the one CreateMeshFVF took.
Mesh::~Mesh()
{
    if (vertices_)
        vertices_->Release();
    if (indices_)
        indices_->Release();
    if (device_)
        device_->Release();
}

uint32_t Mesh::AddRef()
{
    return ++refs_;
}

uint32_t Mesh::Release()
{
    const uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

gfx::HResult Mesh::GetDevice(gfx::Device** device)
{
    if (!device)
        return gfx::Result::InvalidCall;
    device_->AddRef();
    *device = device_;
    return gfx::Result::Ok;
}

gfx::HResult Mesh::GetVertexBuffer(gfx::VertexBuffer** buffer)
{
    if (!buffer)
        return gfx::Result::InvalidCall;
    vertices_->AddRef();
    *buffer = vertices_;
    return gfx::Result::Ok;
}

gfx::HResult Mesh::GetIndexBuffer(gfx::IndexBuffer** buffer)
{
    if (!buffer)
        return gfx::Result::InvalidCall;
    indices_->AddRef();
    *buffer = indices_;
    return gfx::Result::Ok;
}

gfx::HResult Mesh::LockVertexBuffer(uint32_t flags, void** data)
{
    return vertices_->Lock(0, 0, data, flags);
}

gfx::HResult Mesh::UnlockVertexBuffer()
{
    return vertices_->Unlock();
}

gfx::HResult Mesh::LockIndexBuffer(uint32_t flags, void** data)
{
    return indices_->Lock(0, 0, data, flags);
}

gfx::HResult Mesh::UnlockIndexBuffer()
{
    return indices_->Unlock();
}

// Hands out the attribute vector's own storage, so writes land directly in the mesh. The flags are
// ignored, and the matching unlock does nothing.
gfx::HResult Mesh::LockAttributeBuffer(uint32_t, uint32_t** data)
{
    if (!data)
        return gfx::Result::InvalidCall;
    *data = attributes_.data();
    return gfx::Result::Ok;
}

gfx::HResult Mesh::UnlockAttributeBuffer()
{
    return gfx::Result::Ok;
}

gfx::HResult Mesh::GetAttributeTable(AttributeRange* table, uint32_t* size)
{
    if (!size)
        return gfx::Result::InvalidCall;
    const uint32_t count = static_cast<uint32_t>(table_.size());
    // *size always ends as the full range count. With room for 1 and 3 ranges, one range is copied
    // and *size becomes 3.
    if (table)
        std::copy_n(table_.begin(), std::min(count, *size), table);
    *size = count;
    return gfx::Result::Ok;
}

gfx::HResult Mesh::OptimizeInplace(uint32_t flags, const uint32_t* adjacencyIn, uint32_t* adjacencyOut,
                                   uint32_t* faceRemap, Buffer** vertexRemap)
{
    if (vertexRemap)
        *vertexRemap = nullptr;
    const uint32_t hints = MeshOpt::DoNotSplit | MeshOpt::IgnoreVerts | MeshOpt::DeviceIndependent;
    // Only the attribute sort is accepted, plus the three hint flags. Adjacency output needs
    // adjacency input, because it is computed from it.
    if (!(flags & MeshOpt::AttrSort) || (flags & ~(MeshOpt::AttrSort | hints)) ||
        (adjacencyOut && !adjacencyIn))
        return gfx::Result::InvalidCall;

    void* locked = nullptr;
    gfx::HResult r = indices_->Lock(0, 0, &locked, 0);
    if (gfx::Failed(r))
        return r;
    uint16_t* idx = static_cast<uint16_t*>(locked);
    // Every index is checked before anything is moved, so an InvalidMesh return leaves the faces,
    // the attributes and the table as they were.
    for (uint32_t i = 0; i < numFaces_ * 3; ++i)
        if (idx[i] >= numVertices_)
        {
            indices_->Unlock();
            return Result::InvalidMesh;
        }

    std::vector<uint32_t> order(numFaces_); // order[new face] = old face
    std::iota(order.begin(), order.end(), 0u);
    // The stable sort keeps faces of equal id in their old order. For attributes [2,0,2,1], order
    // becomes [1,3,0,2].
    std::stable_sort(order.begin(), order.end(),
                     [this](uint32_t a, uint32_t b) { return attributes_[a] < attributes_[b]; });

    // These copies are needed because the rewrite below overwrites face slots whose old contents
    // are still to be read.
    std::vector<uint16_t> oldIdx(idx, idx + numFaces_ * 3);
    const std::vector<uint32_t> oldAttr = attributes_;
    for (uint32_t f = 0; f < numFaces_; ++f)
    {
        std::memcpy(idx + f * 3, oldIdx.data() + order[f] * 3, 3 * sizeof(uint16_t));
        attributes_[f] = oldAttr[order[f]];
    }

    table_.clear();
    uint32_t lowest = 0, highest = 0; // the vertex range of the range being built
    for (uint32_t f = 0; f < numFaces_; ++f)
    {
        // Because the faces are now sorted, each attribute id opens exactly one range. The vertex
        // span restarts at the first index of that range's first face.
        if (table_.empty() || table_.back().AttribId != attributes_[f])
        {
            table_.push_back(AttributeRange{attributes_[f], f, 0, 0, 0});
            lowest = highest = idx[f * 3];
        }
        AttributeRange& range = table_.back();
        ++range.FaceCount;
        for (uint32_t k = 0; k < 3; ++k)
        {
            lowest = std::min<uint32_t>(lowest, idx[f * 3 + k]);
            highest = std::max<uint32_t>(highest, idx[f * 3 + k]);
        }
        // The range is updated on every face, so the last face leaves the full span. Indices from
        // 4 to 9 give a VertexStart of 4 and a VertexCount of 6, including any unused vertices in
        // between.
        range.VertexStart = lowest;
        range.VertexCount = highest - lowest + 1;
    }
    indices_->Unlock();

    if (faceRemap)
        std::copy(order.begin(), order.end(), faceRemap);
    if (adjacencyOut)
    {
        // newNumber inverts order: order [1,3,0,2] gives newNumber [2,0,3,1].
        std::vector<uint32_t> newNumber(numFaces_);
        for (uint32_t f = 0; f < numFaces_; ++f)
            newNumber[order[f]] = f;
        std::vector<uint32_t> adjacency(numFaces_ * 3);
        for (uint32_t f = 0; f < numFaces_; ++f)
            for (uint32_t e = 0; e < 3; ++e)
            {
                const uint32_t n = adjacencyIn[order[f] * 3 + e];
                // Any neighbour number not below the face count, including 0xFFFFFFFF, is written
                // as 0xFFFFFFFF.
                adjacency[f * 3 + e] = n < numFaces_ ? newNumber[n] : 0xFFFFFFFFu;
            }
        // The result is built in a separate vector first, since reading adjacencyIn while writing
        // an aliased adjacencyOut would read entries already overwritten.
        std::copy(adjacency.begin(), adjacency.end(), adjacencyOut); // adjacencyOut may be adjacencyIn
    }
    if (vertexRemap)
    {
        r = CreateBuffer(numVertices_ * sizeof(uint32_t), vertexRemap);
        if (gfx::Failed(r))
            return r;
        uint32_t* remap = static_cast<uint32_t*>((*vertexRemap)->GetBufferPointer());
        // The vertex remap is the identity because the sort never moves vertices.
        std::iota(remap, remap + numVertices_, 0u);
    }
    return gfx::Result::Ok;
}

gfx::HResult CreateMeshFVF(uint32_t numFaces, uint32_t numVertices, uint32_t options, uint32_t fvf,
                           gfx::Device* device, Mesh** mesh)
{
    if (!mesh)
        return gfx::Result::InvalidCall;
    *mesh = nullptr;
    const uint32_t stride = gfx::FvfVertexSize(fvf);
    // The face limit keeps numFaces * 6, the index buffer's byte size at 3 indices of 2 bytes
    // each, within 0x7FFFFFFF.
    if (!device || numFaces == 0 || numVertices == 0 || numVertices > MaxMeshVertices || stride == 0 ||
        (options & MeshOption::Use32Bit) || numFaces > 0x7FFFFFFFu / 6u)
        return gfx::Result::InvalidCall;

    Mesh* m = new Mesh();
    m->numFaces_ = numFaces;
    m->numVertices_ = numVertices;
    m->fvf_ = fvf;
    m->options_ = options;
    m->device_ = device;
    // The mesh keeps this device reference for its whole life; the destructor gives it back.
    device->AddRef();
    m->attributes_.assign(numFaces, 0u);
    gfx::HResult r = device->CreateVertexBuffer(
        numVertices * stride, 0, fvf, PoolOf(options, MeshOption::VbSystemMem, MeshOption::VbManaged),
        &m->vertices_, nullptr);
    if (gfx::Succeeded(r))
        r = device->CreateIndexBuffer(numFaces * 6, 0, gfx::Format::Index16,
                                      PoolOf(options, MeshOption::IbSystemMem, MeshOption::IbManaged),
                                      &m->indices_, nullptr);
    // New buffers are zeroed, so an unfilled mesh is all at the origin and every face is attribute 0.
    void* data = nullptr;
    if (gfx::Succeeded(r) && gfx::Succeeded(r = m->vertices_->Lock(0, 0, &data, 0)))
    {
        std::memset(data, 0, numVertices * stride);
        m->vertices_->Unlock();
    }
    if (gfx::Succeeded(r) && gfx::Succeeded(r = m->indices_->Lock(0, 0, &data, 0)))
    {
        std::memset(data, 0, numFaces * 6);
        m->indices_->Unlock();
    }
    // The new mesh holds its only reference, so this Release destroys it and frees whatever
    // buffers were already created.
    if (gfx::Failed(r))
    {
        m->Release();
        return r;
    }
    *mesh = m;
    return gfx::Result::Ok;
}

} // namespace dx
