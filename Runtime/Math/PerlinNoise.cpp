#include "Runtime/Math/PerlinNoise.h"

#include <cstdint>

namespace
{
// The permutation of the published reference implementation of improved noise.
constexpr uint8_t kPerlinPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The permutation twice in a row, so that every index the hashes form (at most 511) needs no wrap.
struct PerlinTable
{
    int32_t p[512];
};

constexpr PerlinTable MakePerlinTable()
{
    PerlinTable table = {};
    for (int i = 0; i < 512; ++i)
        table.p[i] = kPerlinPermutation[i & 255];
    return table;
}

constexpr PerlinTable kPerlinTable = MakePerlinTable();

float PerlinFade(float t)
{
    if (t > 1.0f)
        t = 1.0f;
    return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
}

float PerlinLerp(float t, float a, float b)
{
    return a + t * (b - a);
}

float PerlinGradient(int32_t hash, float x, float y)
{
    const int32_t h = hash & 15;
    const float u = h < 8 ? x : y;
    const float v = h < 4 ? y : (h == 12 || h == 14 ? x : 0.0f);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

// The lattice cell of a non-negative coordinate modulo 256. Every float from 2^31 up is a multiple of
// 256, and NaN gives cell 0 rather than an undefined conversion.
int32_t PerlinLatticeCell(float value)
{
    if (value < 2147483648.0f)
        return int32_t(value) & 255;
    return 0;
}

float PerlinFraction(float value)
{
    return value - __builtin_truncf(value);
}
}

const int32_t* GetPerlinPermutationTable()
{
    return kPerlinTable.p;
}

float PerlinNoise2D(float x, float y)
{
    x = __builtin_fabsf(x);
    y = __builtin_fabsf(y);
    const int32_t X = PerlinLatticeCell(x);
    const int32_t Y = PerlinLatticeCell(y);
    const float fx = PerlinFraction(x);
    const float fy = PerlinFraction(y);
    const float u = PerlinFade(fx);
    const float v = PerlinFade(fy);

    const int32_t* P = kPerlinTable.p;
    const int32_t A = P[X] + Y;
    const int32_t AA = P[A];
    const int32_t AB = P[A + 1];
    const int32_t B = P[X + 1] + Y;
    const int32_t BA = P[B];
    const int32_t BB = P[B + 1];

    return PerlinLerp(v, PerlinLerp(u, PerlinGradient(P[AA], fx, fy), PerlinGradient(P[BA], fx - 1.0f, fy)),
                      PerlinLerp(u, PerlinGradient(P[AB], fx, fy - 1.0f), PerlinGradient(P[BB], fx - 1.0f, fy - 1.0f)));
}
