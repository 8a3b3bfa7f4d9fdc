#pragma once
// CVBillboard: the camera-facing matrix the billboards share, set once per frame.

class CVBillboard
{
public:
    static void SetupBillboardMatrix();
};
