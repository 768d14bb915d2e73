#pragma once
// Low-frequency lighting from all directions: third-order real spherical harmonics, nine
// coefficients per colour channel. The ambient probe, baked light-probe coefficients and the
// per-renderer interpolated probe are all SphericalHarmonicsL2. Coefficient k (0..8) of channel c
// (0 red, 1 green, 2 blue) is sh[c * 9 + k]; serialized as 27 "float" fields "sh[ 0]" .. "sh[ 9]"
// (a space before a single digit) and "sh[10]" .. "sh[26]". Plain values; no allocation.

struct ColorRGBA;
struct Vector3f;

// The first-order form: per channel c, sh[4c .. 4c+3] = the constant, x, y and z terms.
struct SphericalHarmonicsL1
{
    enum { kFloatCount = 12 };

    float sh[kFloatCount];

    void SetZero();
    // Element-wise this += other * weight.
    void AddWeighted(const SphericalHarmonicsL1& other, float weight);
};

struct SphericalHarmonicsL2
{
    enum { kCoefficientCount = 9, kChannelCount = 3, kFloatCount = 27 };

    float sh[kFloatCount];

    void SetZero();
    // Element-wise this += other.
    void Add(const SphericalHarmonicsL2& other);
    // Element-wise this = other * weight + this.
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // r, g and b added to the constant terms of the three channels, unscaled.
    void AddAmbient(const ColorRGBA& color);
    // Adds a directional light; direction is the unit vector towards the light (not normalised here).
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBA& color);

    // The nine coefficients of channel 0..2; null for any other channel.
    float* GetChannel(int channel);
    const float* GetChannel(int channel) const;

    // Copies the constant and linear terms unscaled.
    void GetL1(SphericalHarmonicsL1& out) const;
    // Doubles the linear terms and clears the second band, so a round trip doubles them.
    void SetFromL1(const SphericalHarmonicsL1& l1);
    void AddWeightedL1(const SphericalHarmonicsL1& l1, float weight);
};

static_assert(sizeof(SphericalHarmonicsL2) == 27 * sizeof(float), "SphericalHarmonicsL2 is 27 packed floats");
static_assert(sizeof(SphericalHarmonicsL1) == 12 * sizeof(float), "SphericalHarmonicsL1 is 12 packed floats");
