#pragma once
// CPLObject: the root of the game's own classes. Its constructor fetches the records of the six
// keys that menus and screens watch and keeps them in statics every game class reads. Fetching
// works before the input engine is started, and the input engine hands out the same record for a
// key every time, so constructing more game objects just stores the same pointers again.

#include "foundation/CVObject.h" // Required for: CVObject

struct SKeyState;

class CPLObject : public CVObject
{
public:
    CPLObject();
    ~CPLObject() override;

    // Owned by the input engine; set by the first game object made, valid for the program's life.
    static SKeyState* s_pKeyUp;
    static SKeyState* s_pKeyDown;
    static SKeyState* s_pKeyLeft;  // fetched, not read: the flight model has its own key table
    static SKeyState* s_pKeyRight; // fetched, not read
    static SKeyState* s_pKeyEscape;
    static SKeyState* s_pKeyReturn;
};
