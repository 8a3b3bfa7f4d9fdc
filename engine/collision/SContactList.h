// SContact and SContactList: the triangles a moving scene object touched this frame. The
// queries append; the scene object resets the list each frame; the game reads it.
#pragma once

#include "platform/math/Math.h" // Required for: math::Vector3

struct SContact
{
    void* tag;                 // the object whose triangle was touched
    math::Vector3 triangle[3]; // its corners
};

struct SContactList
{
    static constexpr int capacity = 16; // the last entry is a spill slot: count stops at 15

    SContactList() = default;
    ~SContactList() { Free(); }
    SContactList(const SContactList&) = delete;
    SContactList& operator=(const SContactList&) = delete;

    // Fresh entries (the old ones freed), count and hit flag 0, every entry's tag null.
    void Alloc();
    // Entries freed, count and hit flag 0.
    void Free();
    // Commits the entry at index count, whose triangle the caller has written: it receives the
    // list's tag and the hit flag is set. count grows only while below capacity - 1, so later
    // contacts keep overwriting the spill slot. A list without entries only sets the hit flag.
    void AddContact();

    int hit = 0;                 // 1 once a contact was added since the last reset
    SContact* entries = nullptr; // capacity entries for a moving object; null otherwise
    int count = 0;               // entries in use, at most capacity - 1
    int first = 0;               // first entry of the running query; set by the caller
    void* tag = nullptr;         // the object the running query tests against; set by the caller
};
