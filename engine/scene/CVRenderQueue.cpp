// CVRenderQueue: filing, removing and drawing the subsets of 3D objects by material.
#include "engine/scene/CVRenderQueue.h"

#include "engine/scene/CV3DObject.h"           // Required for: CV3DObject
#include "engine/scene/CVMaterial.h"           // Required for: CVMaterial::IsEqual
#include "engine/scene/CVMaterialManager.h"    // Required for: g_MaterialManager
#include "engine/world/CVEnvironmentManager.h" // Required for: CVEnvironmentManager::SetChanged
#include "foundation/TDynArray.h"              // Required for: DynArrayInsertAfter, DynArrayRemoveAt

CVRenderQueue::~CVRenderQueue()
{
    FreeList(dynamicBuckets, dynamicBucketCount);
    FreeList(staticBuckets, staticBucketCount);
}

// Frees each bucket's entries and then the bucket itself. The list is reset to null and 0, so a
// second call, as in the destructor after Clear, frees nothing.
void CVRenderQueue::FreeList(SRenderBucket**& buckets, int32_t& count)
{
    for (int i = 0; i < count; ++i)
    {
        delete[] buckets[i]->entries;
        delete buckets[i];
    }
    delete[] buckets;
    buckets = nullptr;
    count = 0;
}

SRenderBucket* CVRenderQueue::FindBucket(CVMaterial* material, int list)
{
    // The list value selects the static list only when it equals kStaticList; any other value
    // searches the dynamic list.
    SRenderBucket** buckets = list == kStaticList ? staticBuckets : dynamicBuckets;
    const int count = list == kStaticList ? staticBucketCount : dynamicBucketCount;
    for (int i = 0; i < count; ++i)
    {
        CVMaterial* key = buckets[i]->material;
        // Identical pointers match first, which also pairs two null materials; otherwise IsEqual
        // lets distinct materials with equal settings share one bucket.
        if (key == material || (key && material && key->IsEqual(*material)))
            return buckets[i];
    }
    return nullptr;
}

void CVRenderQueue::InsertEntry(SRenderBucket* bucket, int index, const SRenderEntry& entry)
{
    // The bucket's count is not raised here; Insert raises it after the call.
    DynArrayInsertAfter(bucket->entries, bucket->entryCount, index, entry);
}

int CVRenderQueue::RemoveEntry(SRenderBucket* bucket, int index)
{
    // A nonzero result means the entry was removed, and the caller then lowers entryCount.
    return DynArrayRemoveAt(bucket->entries, bucket->entryCount, index);
}

void CVRenderQueue::Insert(CV3DObject* object, int subset, CVMaterial* material)
{
    if (!object)
        return;
    const int list = object->isStatic != 0 ? kStaticList : 0;
    SRenderBucket** buckets = list == kStaticList ? staticBuckets : dynamicBuckets;
    // buckets and count are local copies, so after a new bucket is inserted they are written back
    // into the members of the chosen list.
    int32_t count = list == kStaticList ? staticBucketCount : dynamicBucketCount;
    SRenderBucket* bucket = FindBucket(material, list);
    if (!bucket)
    {
        bucket = new SRenderBucket;
        bucket->material = material;
        // Inserting after index count - 1 appends at the end, so buckets keep their order of
        // creation; for an empty list the index is -1.
        DynArrayInsertAfter(buckets, count, count - 1, bucket);
        ++count;
        if (list == kStaticList)
        {
            staticBuckets = buckets;
            staticBucketCount = count;
        }
        else
        {
            dynamicBuckets = buckets;
            dynamicBucketCount = count;
        }
    }
    // The entry is appended after the last one, e.g. with 3 entries it becomes the 4th.
    InsertEntry(bucket, bucket->entryCount - 1, SRenderEntry{object, subset});
    ++bucket->entryCount;
    CVEnvironmentManager::SetChanged();
}

void CVRenderQueue::Remove(CV3DObject* object)
{
    if (!object)
        return;
    const bool isStaticList = object->isStatic != 0;
    SRenderBucket**& buckets = isStaticList ? staticBuckets : dynamicBuckets;
    int32_t& count = isStaticList ? staticBucketCount : dynamicBucketCount;
    int b = 0;
    while (b < count)
    {
        SRenderBucket* bucket = buckets[b];
        // After a removal e is not advanced, because the following entry has moved into place e.
        for (int e = 0; e < bucket->entryCount;)
        {
            if (bucket->entries[e].object == object && RemoveEntry(bucket, e))
                --bucket->entryCount;
            else
                ++e;
        }
        // A bucket left without entries is deleted and dropped from the list, so no list keeps an
        // empty bucket.
        if (bucket->entryCount == 0)
        {
            delete[] bucket->entries;
            delete bucket;
            if (DynArrayRemoveAt(buckets, count, b))
                --count;
            continue; // the next bucket moved into place b
        }
        ++b;
    }
    CVEnvironmentManager::SetChanged();
}

void CVRenderQueue::Clear()
{
    FreeList(dynamicBuckets, dynamicBucketCount);
    FreeList(staticBuckets, staticBucketCount);
    CVEnvironmentManager::SetChanged();
}

void CVRenderQueue::RenderList(SRenderBucket** buckets, int count)
{
    for (int b = 0; b < count; ++b)
    {
        SRenderBucket* bucket = buckets[b];
        // The material is bound once per bucket; every subset in the bucket is then drawn with it.
        g_MaterialManager.SetMaterial(bucket->material);
        for (int e = 0; e < bucket->entryCount; ++e)
            bucket->entries[e].object->Render(bucket->entries[e].subset);
    }
}

void CVRenderQueue::RenderStatic()
{
    RenderList(staticBuckets, staticBucketCount);
}

void CVRenderQueue::RenderDynamic()
{
    RenderList(dynamicBuckets, dynamicBucketCount);
}
