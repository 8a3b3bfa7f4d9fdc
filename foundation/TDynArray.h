#pragma once
// TDynArray: a count and a block of exactly that many elements, no spare capacity. The free
// functions below replace the block on every change (allocate, copy, free the old one) and work
// on any block-and-count pair; they never change the count: the caller adjusts it afterwards.
//
// WARNING: the insert functions do not check their index; callers keep to the documented ranges.

#include <cstdint> // Required for: int32_t

// Inserts `item` after position `index` (-1 .. count-1; -1 puts it first). Caller: count + 1.
template <typename T> void DynArrayInsertAfter(T*& data, const int& count, const int& index, const T& item)
{
    T* block = new T[count + 1];
    for (int i = 0; i <= index; ++i)
        block[i] = data[i];
    block[index + 1] = item; // before the old block goes: `item` may live in it
    for (int i = index + 1; i < count; ++i)
        block[i + 1] = data[i];
    if (data && count > 0)
        delete[] data;
    data = block;
}

// Inserts `item` before position `index` (0 .. count; count appends). Caller: count + 1.
template <typename T> void DynArrayInsertBefore(T*& data, const int& count, const int& index, const T& item)
{
    DynArrayInsertAfter(data, count, index - 1, item);
}

// Removes the element at `index`. Returns 0 and changes nothing for an empty array, a null block
// or an index outside 0 .. count-1; 1 on removal (caller: count - 1). The last element's removal
// frees the block and leaves it null.
template <typename T> int DynArrayRemoveAt(T*& data, const int& count, const int& index)
{
    if (count <= 0 || index < 0 || index >= count || !data)
        return 0;
    T* block = nullptr;
    if (count > 1)
    {
        block = new T[count - 1];
        for (int i = 0, j = 0; i < count; ++i)
        {
            if (i != index)
                block[j++] = data[i];
        }
    }
    delete[] data;
    data = block;
    return 1;
}

// Replaces the block by one of `newCount` elements (null for 0 or below) holding the first
// min(count, newCount) old ones; the new ones beyond are for the caller to fill. Caller: count =
// newCount.
template <typename T> void DynArrayResize(T*& data, const int& count, const int& newCount)
{
    T* block = newCount > 0 ? new T[newCount]() : nullptr;
    const int kept = count < newCount ? count : newCount;
    for (int i = 0; i < kept; ++i)
        block[i] = data[i];
    if (data && count > 0)
        delete[] data;
    data = block;
}

template <typename T> class TDynArray
{
public:
    TDynArray() = default;
    // Frees the block only; what pointer elements point to belongs to the owner.
    virtual ~TDynArray()
    {
        delete[] data;
        data = nullptr;
        count = 0;
    }
    TDynArray(const TDynArray&) = delete;
    TDynArray& operator=(const TDynArray&) = delete;

    // Removes the first element equal to `value`; 1 when one was removed, else 0.
    int Remove(const T& value)
    {
        for (int i = 0; i < count; ++i)
        {
            if (data[i] == value)
            {
                if (!DynArrayRemoveAt(data, count, i))
                    return 0;
                --count;
                return 1;
            }
        }
        return 0;
    }

    int32_t count = 0;
    T* data = nullptr; // exactly `count` elements; null when empty
};
