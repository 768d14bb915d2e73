#include "Runtime/Camera/Rendering/CubemapFaceQuad.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
constexpr int kCubeFaceQuadPrimitive = 2;

// The cube direction at each corner of a face, corners in the order (0, 0), (0, 1), (1, 1), (1, 0).
const float kCubeFaceCornerDirections[6][4][3] = {
    {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}},
    {{-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
    {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}},
    {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}},
};
const float kCubeFaceCorners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
} // namespace

void DrawCubemapFaceQuad(GfxDevice& device, const CubemapFaceQuadPass& pass, RenderTexture* target, float z,
                         int mipLevel, int face)
{
    if (face < 0 || face > 5)
        return;
    RenderTexture::ActivateTarget(target, mipLevel, face, 0, 0);
    if (pass.properties != nullptr)
    {
        device.SetShaderPropertiesCopied(*pass.properties);
        pass.properties->Clear(true);
    }
    device.ImmediateBegin(kCubeFaceQuadPrimitive, pass.channels);
    for (int corner = 0; corner < 4; ++corner)
    {
        const float* direction = kCubeFaceCornerDirections[face][corner];
        device.ImmediateTexCoordAll(direction[0], direction[1], direction[2]);
        device.ImmediateVertex(kCubeFaceCorners[corner][0], kCubeFaceCorners[corner][1], z);
    }
    device.ImmediateEnd();
}
