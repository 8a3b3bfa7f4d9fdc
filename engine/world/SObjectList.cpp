// SObjectList: fixed-capacity object lists of the world tree.

#include "engine/world/SObjectList.h"

SObjectList::SObjectList(int newCapacity)
{
    if (newCapacity >= 1)
    {
        items = new CVSceneObject*[newCapacity]();
        capacity = newCapacity;
    }
}

SObjectList::~SObjectList()
{
    delete[] items;
}
