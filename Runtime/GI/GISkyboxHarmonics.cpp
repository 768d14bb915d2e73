#include "Runtime/GI/GISkyboxHarmonics.h"

#include "Runtime/GI/GIHashes.h"

#include "Runtime/Camera/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Rendering/Skybox.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int kSkySHSide = 64;
constexpr int kSkySHFloatFormat = 2;
constexpr int kSkySHByteFormat = 0;
constexpr uint32_t kSkySHClearEverything = 7;
constexpr float kSkySHPi = 3.14159265358979f;

// Per face: the axes a texel at (u, v) looks along as u a + v b - c, and the pass of a six-pass sky.
struct SkySHFace
{
    float a[3], b[3], c[3];
    int pass;
};
constexpr SkySHFace kSkySHFaces[6] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, 2}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}, 3},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 4},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 5},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}, 0},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, 1},
};

// The factors the engine's harmonics apply after the sums, so that the result is what the
// irradiance evaluation reads.
constexpr float kSkySHFactors[9] = {0.2820948f,  -0.3257350f, 0.3257350f,  -0.3257350f, 0.2731371f,
                                    -0.2731371f, 0.07884789f, -0.2731371f, 0.1365685f};

void SkySHBasis(float x, float y, float z, float basis[9])
{
    basis[0] = 0.2820948f;
    basis[1] = -0.4886025f * y;
    basis[2] = 0.4886025f * z;
    basis[3] = -0.4886025f * x;
    basis[4] = 1.0925485f * x * y;
    basis[5] = -1.0925485f * y * z;
    basis[6] = 0.9461747f * (z * z - 1.0f / 3.0f);
    basis[7] = -1.0925485f * x * z;
    basis[8] = 0.5462742f * (x * x - y * y);
}

// One face's read-back pixels projected and added to the coefficients.
void ProjectFace(const PixelImage& image, bool floats, bool toLinear, const SkySHFace& face, SphericalHarmonicsL2& out)
{
    const int n = image.GetWidth();
    const float step = 2.0f * (1.0f - 1.0f / static_cast<float>(n)) / static_cast<float>(n - 1);
    const float origin = 1.0f / static_cast<float>(n) - 1.0f;
    SphericalHarmonicsL2 sums;
    sums.SetZero();
    float weightSum = 0.0f;
    for (int r = 0; r < n; ++r)
    {
        const uint8_t* row = image.GetRowPtr(r);
        for (int s = 0; s < n; ++s)
        {
            const float u = origin + static_cast<float>(s) * step;
            const float v = origin + static_cast<float>(r) * step;
            const float t = u * u + v * v + 1.0f;
            const float weight = 4.0f / (t * std::sqrt(t));
            float d[3];
            for (int k = 0; k < 3; ++k)
                d[k] = u * face.a[k] + v * face.b[k] - face.c[k];
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            float basis[9];
            SkySHBasis(d[0] / length, d[1] / length, d[2] / length, basis);
            float color[3];
            ReadSkyFaceTexel(row, s, floats, color);
            for (int c = 0; c < 3; ++c)
            {
                const float value = toLinear ? GIGammaToLinear(color[c]) : color[c];
                for (int k = 0; k < 9; ++k)
                    sums.sh[c * 9 + k] += value * weight * basis[k];
            }
            weightSum += weight;
        }
    }
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            sums.sh[c * 9 + k] *= kSkySHFactors[k];
    out.AddWeighted(sums, (4.0f * kSkySHPi / weightSum) / 6.0f);
}
} // namespace

void ReadSkyFaceTexel(const unsigned char* row, int column, bool floats, float rgb[3])
{
    // Alpha first in both read-back formats.
    if (floats)
    {
        float texel[4];
        std::memcpy(texel, row + static_cast<size_t>(column) * sizeof(texel), sizeof(texel));
        rgb[0] = texel[1];
        rgb[1] = texel[2];
        rgb[2] = texel[3];
        return;
    }
    const uint8_t* texel = row + static_cast<size_t>(column) * 4;
    for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<float>(texel[c + 1]) / 255.0f;
}

namespace
{
// The projection of one rendered face, added to the coefficients the caller passed.
void ProjectSkyFace(const PixelImage& image, bool floats, bool gammaToLinear, int face, void* coefficients)
{
    ProjectFace(image, floats, gammaToLinear, kSkySHFaces[face], *static_cast<SphericalHarmonicsL2*>(coefficients));
}
} // namespace

bool RenderSkyboxFaces(Material& material, int side, SkyboxFaceVisitor visitor, void* userData)
{
    GfxDevice* device = GetGfxDevice();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (device == nullptr || pool == nullptr)
        return false;
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    if (!device->IsValidState())
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }
    const GraphicsCaps* caps = GetGraphicsCaps();
    RenderTexture* target = nullptr;
    bool floats = false;
    if (caps != nullptr && caps->supportsRenderTextureFormat[kSkySHFloatFormat])
    {
        target = pool->Get(side, side, 1, kSkySHFloatFormat, 0, 0, 0, 1);
        floats = target != nullptr;
    }
    if (target == nullptr)
        target = pool->Get(side, side, 1, kSkySHByteFormat, 0, 0, 0, 1);
    if (target == nullptr)
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    const GfxRectInt viewport = device->GetViewport();
    const bool scissor = device->IsScissorEnabled();
    const GfxRectInt scissorRect = device->GetScissorRect();
    RenderTexture* previousTarget = RenderTexture::GetActive();
    DeviceMatrixState matrices;
    SaveDeviceMatrices(matrices, *device);
    PixelImage image(side, side, floats ? kTexFormatARGBFloat : kTexFormatARGB32);
    RenderTexture::SetActive(target);
    device->SetUserBackfaceMode(true);
    Matrix4x4f projection;
    projection.MakePerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device->SetProjectionMatrix(projection);

    const Vector3f sun = ComputeGISunDirection();
    device->GetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0) = Vector4f(sun.x, sun.y, sun.z, 0.0f);
    device->GetBuiltinVector(kBuiltinVectorLightColor0) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);

    const int passCount = material.GetPassCount();
    const bool toLinear = target->GetSRGB() || GetActiveColorSpace() == 0;
    const float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int faceIndex = 0; faceIndex < 6; ++faceIndex)
    {
        const SkySHFace& face = kSkySHFaces[faceIndex];
        // World to view: the rows are the face's axes, so that texel (u, v) looks along u a + v b - c.
        Matrix4x4f view;
        view.SetBasisTransposed(Vector3f(face.a[0], face.a[1], face.a[2]), Vector3f(face.b[0], face.b[1], face.b[2]),
                      Vector3f(face.c[0], face.c[1], face.c[2]));
        device->SetViewMatrix(view);
        device->Clear(kSkySHClearEverything, clearColor, 1.0f, 0);
        if (passCount == 6)
            DrawSixSidedSkyFace(material, face.pass);
        else
            DrawSkySphere(material);
        ImageReference reference(image);
        device->ReadbackImage(reference, 0, 0, side, side, 0, 0);
        // The device reads its rows bottom first.
        image.FlipVertical();
        visitor(image, floats, toLinear, faceIndex, userData);
    }

    device->SetUserBackfaceMode(false);
    RestoreDeviceMatrices(matrices);
    RenderTexture::SetActive(previousTarget);
    device->SetViewport(viewport);
    if (scissor)
        device->SetScissorRect(scissorRect);
    else
        device->DisableScissor();
    pool->Release(target);
    if (beganFrame)
        device->EndFrame();
    return true;
}

bool RenderSkyboxToSH(Material& material, SphericalHarmonicsL2& coefficients)
{
    return RenderSkyboxFaces(material, kSkySHSide, &ProjectSkyFace, &coefficients);
}

void ComputeSkyboxAmbientProbe(const Material* skybox, SphericalHarmonicsL2& probe)
{
    probe.SetZero();
    if (skybox != nullptr)
        RenderSkyboxToSH(*const_cast<Material*>(skybox), probe);
}

void InstallSkyboxAmbientProbe()
{
    SetComputeSkyboxAmbientProbeFunction(&ComputeSkyboxAmbientProbe);
}
