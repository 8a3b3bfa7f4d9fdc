#pragma once
// CVEffect: the base of the effects the environment draws after its particle systems. It carries
// nothing but a virtual destructor; CVExplosion is the one effect.

#include "foundation/CVObject.h" // Required for: CVObject

class CVEffect : public CVObject
{
public:
    CVEffect() = default;
    ~CVEffect() override = default;
};
