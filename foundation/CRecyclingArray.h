#pragma once
// CRecyclingArray: a pool of a fixed number of elements held by value in one array. New() copies
// the template element into a free slot, Delete() clears the slot's used flag; nothing is
// allocated per element after construction. The owner walks the slots 0 .. capacity-1 and treats
// a slot as live while its used flag is set.
//
// WARNING: New() on a full pool throws; callers test capacity - usedCount >= 1 first.

#include "foundation/TArrayElement.h" // Required for: TArrayElement

#include <cstdint>     // Required for: int32_t, uint8_t
#include <stdexcept>   // Required for: std::out_of_range, std::logic_error
#include <type_traits> // Required for: std::is_base_of_v

template <typename T> class CRecyclingArray
{
    static_assert(std::is_base_of_v<TArrayElement, T>, "pool elements derive from TArrayElement");

public:
    explicit CRecyclingArray(int size)
        : elements(new T[size > 0 ? size : 0]), usedFlags(new uint8_t[size > 0 ? size : 0]()),
          capacity(size > 0 ? size : 0)
    {
    }
    virtual ~CRecyclingArray()
    {
        delete[] elements;
        delete[] usedFlags;
    }
    CRecyclingArray(const CRecyclingArray&) = delete;
    CRecyclingArray& operator=(const CRecyclingArray&) = delete;

    // A free slot holding a copy of the template element. The probe starts at the slot handed
    // out last (not the one after it) and wraps around.
    T* New()
    {
        if (capacity <= 0 || capacity - usedCount < 1)
            throw std::out_of_range("CRecyclingArray::New: too many objects!");
        int slot = (lastIndex >= 0 && lastIndex < capacity) ? lastIndex : 0;
        for (int probed = 0; probed < capacity && usedFlags[slot]; ++probed)
            slot = (slot + 1) % capacity;
        if (usedFlags[slot])
            throw std::logic_error("TArrayElement::New(): internal logic error."); // count and flags disagree
        elements[slot] = templateElement;
        ++usedCount;
        usedFlags[slot] = 1;
        lastIndex = slot;
        return &elements[slot];
    }

    // Gives a slot back; nothing for an index outside the pool or a free slot. The element is
    // not destroyed: it keeps its fields until New() overwrites the slot.
    void Delete(int index)
    {
        if (index < 0 || index >= capacity || !usedFlags[index])
            return;
        usedFlags[index] = 0;
        --usedCount;
    }

    int32_t usedCount = 0;
    T* elements;        // capacity objects
    uint8_t* usedFlags; // one per slot: 0 free, 1 in use
    int32_t lastIndex = 0;
    int32_t capacity;
    T templateElement;
};
