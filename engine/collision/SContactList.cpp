/*
 * Manages the list's fixed-size entry array; AddContact writes into it only while Alloc has made
 * one.
 */
#include "engine/collision/SContactList.h"

void SContactList::Alloc()
{
    // Freeing first stops a second Alloc from leaking the earlier array.
    Free();
    entries = new SContact[capacity]();
    for (int i = 0; i < capacity; ++i)
        entries[i].tag = nullptr;
}

void SContactList::Free()
{
    delete[] entries;
    entries = nullptr;
    count = 0;
    hit = 0;
}

void SContactList::AddContact()
{
    if (entries)
        entries[count].tag = tag;
    hit = 1;
    if (count < capacity - 1)
        ++count;
}
