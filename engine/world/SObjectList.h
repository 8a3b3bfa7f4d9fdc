#pragma once
// SObjectList: a list of scene-object pointers with a capacity fixed when it is made. The world
// tree's per-frame passes refill such lists by resetting their counts, so they never allocate.

class CVSceneObject;

struct SObjectList
{
    explicit SObjectList(int capacity); // items allocated now; null for a capacity below 1
    ~SObjectList();
    SObjectList(const SObjectList&) = delete;
    SObjectList& operator=(const SObjectList&) = delete;

    // Appends at index count. A full list drops the object and returns false: the caller's
    // capacity covers every moving object, so this only guards against a wrong capacity.
    bool Append(CVSceneObject* object)
    {
        if (count >= capacity)
            return false;
        items[count++] = object;
        return true;
    }

    CVSceneObject** items = nullptr; // capacity entries; owned
    int count = 0;
    int capacity = 0;
};
