// CPLLevel: the camera target.

#include "game/CPLLevel.h"

#include "game/CPLActor.h" // Required for: CPLActor

CPLLevel::CPLLevel() = default;

CPLLevel::~CPLLevel() = default;

void CPLLevel::SetCameraTarget(CPLActor* target)
{
    // The same target again stays attached: detaching it would leave the camera standing.
    if (cameraTarget && cameraTarget != target)
        cameraTarget->SetCamera(0);
    cameraTarget = target;
}

void CPLLevel::UpdateCamera()
{
    if (cameraTarget)
        cameraTarget->UpdateCamera();
}
