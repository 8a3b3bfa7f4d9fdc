#pragma once
// SVehicleKeys: the control keys of a vehicle. The records belong to the input engine; an entry
// without a key of its own points at g_pUnboundKey, which is never pressed.

struct SKeyState;

struct SVehicleKeys
{
    SKeyState* up;    // pushes the nose down
    SKeyState* down;  // pulls the nose up
    SKeyState* left;  // rolls left in the air, steers left on the ground
    SKeyState* right; // rolls right in the air, steers right on the ground
    SKeyState* a;     // filled, not read
    SKeyState* d;     // filled, not read
    SKeyState* w;     // more thrust
    SKeyState* s;     // less thrust and the brake
};
static_assert(sizeof(SVehicleKeys) == 8 * sizeof(SKeyState*), "eight key pointers in a fixed order");
