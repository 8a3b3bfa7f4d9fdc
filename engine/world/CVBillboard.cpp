// CVBillboard: placeholder for the per-frame billboard matrix.

#include "engine/world/CVBillboard.h"

void CVBillboard::SetupBillboardMatrix() {}
