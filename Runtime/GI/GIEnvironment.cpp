#include "Runtime/GI/GIEnvironment.h"

#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/GI/GIHashes.h"
#include "Runtime/GI/GISkyboxHarmonics.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorSpaceConversion.h"

#include <cstring>

namespace
{
// Side, side, top, bottom, side, side: the three-colour ambient seen along each face's axis.
enum AmbientBand
{
    kBandEquator,
    kBandSky,
    kBandGround
};
constexpr AmbientBand kFaceBands[kGIEnvironmentFaceCount] = {kBandEquator, kBandEquator, kBandSky,
                                                            kBandGround,  kBandEquator, kBandEquator};

uint8_t QuantiseChannel(float c)
{
    const float clamped = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

struct SkyFaceTarget
{
    float* buffer;
    float intensity;
};

void ConvertSkyFace(const PixelImage& image, bool, bool gammaToLinear, int face, void* userData)
{
    const SkyFaceTarget& target = *static_cast<const SkyFaceTarget*>(userData);
    ConvertEnvironmentFace(image, face, target.buffer, target.intensity, gammaToLinear);
}

void FillThreeColourCube(const RenderSettings& settings, int n, float* buffer)
{
    PixelImage image(n, n, kTexFormatARGB32);
    for (int face = 0; face < kGIEnvironmentFaceCount; ++face)
    {
        const ColorRGBA& c = kFaceBands[face] == kBandSky      ? settings.m_AmbientSkyColor
                             : kFaceBands[face] == kBandGround ? settings.m_AmbientGroundColor
                                                               : settings.m_AmbientEquatorColor;
        // ARGB bytes; Image::Clear takes RGBA and writes them in the image's own channel order.
        image.Clear(ColorRGBA32(QuantiseChannel(c.r), QuantiseChannel(c.g), QuantiseChannel(c.b), QuantiseChannel(c.a)));
        ConvertEnvironmentFace(image, face, buffer, 1.0f, true);
    }
}

void FillFlatCube(const ColorRGBA& sky, int n, float* buffer)
{
    const float texel[kGIEnvironmentTexelFloats] = {GIGammaToLinear(sky.r), GIGammaToLinear(sky.g), GIGammaToLinear(sky.b),
                                                   sky.a};
    const int texels = kGIEnvironmentFaceCount * n * n;
    for (int i = 0; i < texels; ++i)
        std::memcpy(buffer + static_cast<size_t>(i) * kGIEnvironmentTexelFloats, texel, sizeof(texel));
}
} // namespace

bool GenerateEnvironmentCubeMap(int resolution, float* buffer)
{
    if (buffer == nullptr || resolution <= 0)
        return false;
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
    {
        FillFlatCube(ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), resolution, buffer);
        return true;
    }
    if (settings->m_AmbientMode == 0)
    {
        if (Material* skybox = settings->GetSkyboxMaterial())
            return RenderSkyboxToEnvironment(*skybox, resolution, buffer, settings->m_AmbientIntensity);
    }
    else if (settings->m_AmbientMode == 1)
    {
        FillThreeColourCube(*settings, resolution, buffer);
        return true;
    }
    FillFlatCube(settings->m_AmbientSkyColor, resolution, buffer);
    return true;
}

bool RenderSkyboxToEnvironment(Material& material, int resolution, float* buffer, float intensity)
{
    if (buffer == nullptr)
        return false;
    SkyFaceTarget target{buffer, intensity};
    return RenderSkyboxFaces(material, resolution, &ConvertSkyFace, &target);
}

void ConvertEnvironmentFace(const PixelImage& image, int face, float* buffer, float scale, bool gammaToLinear)
{
    const int n = image.GetWidth();
    if (buffer == nullptr || !image.HasPixels() || face < 0 || face >= kGIEnvironmentFaceCount || image.GetHeight() != n)
        return;
    const bool floats = image.GetFormat() == kTexFormatARGBFloat;
    if (!floats && image.GetFormat() != kTexFormatARGB32)
        return;
    float* out = buffer + static_cast<size_t>(face) * n * n * kGIEnvironmentTexelFloats;
    for (int row = 0; row < n; ++row)
    {
        const uint8_t* pixels = image.GetRowPtr(row);
        for (int column = 0; column < n; ++column)
        {
            float rgb[3];
            ReadSkyFaceTexel(pixels, column, floats, rgb);
            for (int c = 0; c < 3; ++c)
                out[c] = gammaToLinear ? GIGammaToLinear(rgb[c] * scale) : GIGammaToLinear(LinearToGammaSpace(rgb[c]) * scale);
            out[3] = 1.0f;
            out += kGIEnvironmentTexelFloats;
        }
    }
}
