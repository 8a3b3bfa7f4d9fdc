#pragma once
// CVRenderQueue: the draw lists of every 3D object's subsets, grouped by material. One entry per
// subset of each object, filed under the bucket of its material in the static or the dynamic list
// (chosen by the object's static flag at insertion). Drawing a list binds each bucket's material
// once and then draws all its entries, buckets in order of creation.
#include <cstdint> // Required for: int32_t

#include "foundation/CVObject.h" // Required for: CVObject

class CV3DObject;
class CVMaterial;

struct SRenderEntry
{
    CV3DObject* object;
    int32_t subset; // material slot of the object's mesh
};

struct SRenderBucket
{
    SRenderEntry* entries = nullptr; // exactly entryCount, in order of insertion
    CVMaterial* material = nullptr;  // the key; no reference of its own (the meshes hold one)
    int32_t entryCount = 0;
};

class CVRenderQueue : public CVObject
{
public:
    static constexpr int kStaticList = 1; // FindBucket's list argument; any other value: dynamic

    CVRenderQueue() = default;
    ~CVRenderQueue() override; // frees what Clear did not
    CVRenderQueue(const CVRenderQueue&) = delete;
    CVRenderQueue& operator=(const CVRenderQueue&) = delete;

    void Insert(CV3DObject* object, int subset, CVMaterial* material);
    void Remove(CV3DObject* object); // every entry of the object; null does nothing
    void Clear();
    // The first bucket of the list whose material is equal (CVMaterial::IsEqual); null if none.
    SRenderBucket* FindBucket(CVMaterial* material, int list);
    static void InsertEntry(SRenderBucket* bucket, int index, const SRenderEntry& entry); // after index
    static int RemoveEntry(SRenderBucket* bucket, int index);
    void RenderStatic();
    void RenderDynamic();

    SRenderBucket** dynamicBuckets = nullptr; // exactly dynamicBucketCount, in order of creation
    int32_t dynamicBucketCount = 0;
    SRenderBucket** staticBuckets = nullptr; // exactly staticBucketCount, in order of creation
    int32_t staticBucketCount = 0;

private:
    static void RenderList(SRenderBucket** buckets, int count);
    static void FreeList(SRenderBucket**& buckets, int32_t& count);
};
