/*
 * Out-of-line virtual destructor of the input engine's root class.
 */
#include "input/CVInputBase.h"

CVInputBase::~CVInputBase() = default;
