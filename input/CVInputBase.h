#pragma once
// CVInputBase: the root of the input engine's classes, kept apart from the 3D engine's CVObject so
// the input engine stands on its own. It carries nothing but the virtual destructor.

class CVInputBase
{
public:
    virtual ~CVInputBase();
};
