// CVEffect: nothing beyond its virtual destructor.

#include "engine/world/CVEffect.h"
