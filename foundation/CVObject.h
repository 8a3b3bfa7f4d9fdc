#pragma once
// CVObject: the root of the engine's and the game's class trees. It carries nothing but a virtual
// destructor, so any engine object can be deleted through a root pointer.

class CVObject
{
public:
    CVObject() = default;
    virtual ~CVObject() = default;
};
