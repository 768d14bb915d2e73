#include "Runtime/Math/SphericalHarmonics.h"

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// Normalisation A_k of each real basis function, in coefficient order.
constexpr float kSHNormalization[9] = {0.2820948f, 0.48860252f, 0.48860252f, 0.48860252f, 1.0925485f,
                                       1.0925485f, 0.9461747f, 1.0925485f, 0.54627424f};
// The per-coefficient evaluation constants B_k; the digits reproduce the engine's float values exactly.
constexpr float kSHEvaluation[9] = {0.282094777f, -0.325734973f, 0.325734973f, -0.325734973f, 0.273137093f,
                                    -0.273137093f, 0.0788478926f, -0.273137093f, 0.136568546f};
// The float nearest 16 * pi / 17, the scale of a directional light's contribution.
constexpr float kSHDirectionalLightScale = 2.956793f;
}

void SphericalHarmonicsL2::SetZero()
{
    for (float& value : sh)
        value = 0.0f;
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] = other.sh[i] * weight + sh[i];
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBA& color)
{
    sh[0] += color.r;
    sh[9] += color.g;
    sh[18] += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBA& color)
{
    const float x = direction.x, y = direction.y, z = direction.z;
    const float basis[9] = {1.0f, -y, z, -x, x * y, z * -y, z * z - 0.33333334f, -x * z, x * x - y * y};

    float terms[9];
    terms[0] = kSHNormalization[0] * kSHEvaluation[0];
    for (int k = 1; k < 9; ++k)
        terms[k] = basis[k] * kSHNormalization[k] * kSHEvaluation[k];

    const float scales[3] = {color.r * kSHDirectionalLightScale, color.g * kSHDirectionalLightScale,
                             color.b * kSHDirectionalLightScale};
    for (int c = 0; c < kChannelCount; ++c)
        for (int k = 0; k < kCoefficientCount; ++k)
            sh[c * 9 + k] = sh[c * 9 + k] + terms[k] * scales[c];
}

float* SphericalHarmonicsL2::GetChannel(int channel)
{
    return channel >= 0 && channel < kChannelCount ? sh + channel * 9 : nullptr;
}

const float* SphericalHarmonicsL2::GetChannel(int channel) const
{
    return channel >= 0 && channel < kChannelCount ? sh + channel * 9 : nullptr;
}

void SphericalHarmonicsL2::GetL1(SphericalHarmonicsL1& out) const
{
    for (int c = 0; c < kChannelCount; ++c)
    {
        out.sh[4 * c + 0] = sh[9 * c + 0];
        out.sh[4 * c + 1] = sh[9 * c + 3];
        out.sh[4 * c + 2] = sh[9 * c + 1];
        out.sh[4 * c + 3] = sh[9 * c + 2];
    }
}

void SphericalHarmonicsL2::SetFromL1(const SphericalHarmonicsL1& l1)
{
    for (int c = 0; c < kChannelCount; ++c)
    {
        sh[9 * c + 0] = l1.sh[4 * c];
        sh[9 * c + 1] = 2.0f * l1.sh[4 * c + 2];
        sh[9 * c + 2] = 2.0f * l1.sh[4 * c + 3];
        sh[9 * c + 3] = 2.0f * l1.sh[4 * c + 1];
        for (int k = 4; k < kCoefficientCount; ++k)
            sh[9 * c + k] = 0.0f;
    }
}

void SphericalHarmonicsL2::AddWeightedL1(const SphericalHarmonicsL1& l1, float weight)
{
    SphericalHarmonicsL2 expanded;
    expanded.SetFromL1(l1);
    AddWeighted(expanded, weight);
}

void SphericalHarmonicsL1::SetZero()
{
    for (float& value : sh)
        value = 0.0f;
}

void SphericalHarmonicsL1::AddWeighted(const SphericalHarmonicsL1& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}
