#include "Runtime/Camera/Rendering/Lighting/LightProbeContext.h"

#include "Runtime/Math/Vector3.h"

void FillRenderNodeLighting(LightProbeContext& context)
{
    context.flags = 0;
}

bool FindLightProbeSamplingCoordinates(const LightProbeContext& context, const Vector3f& position, int32_t hint,
                                       LightProbeSamplingCoordinates& out)
{
    (void)position;
    (void)hint;
    if ((context.flags & 2) == 0)
    {
        out.cellIndex = -1;
        return false;
    }
    // A context with tetrahedra comes with the light probe asset, which fills this walk.
    out.cellIndex = -1;
    return false;
}

void ResetLightProbeSamplingCoordinates(int32_t index, LightProbeSamplingCoordinates& out)
{
    for (float& weight : out.weights)
        weight = 0.0f;
    out.t = 0.0f;
    out.cellIndex = index;
}
