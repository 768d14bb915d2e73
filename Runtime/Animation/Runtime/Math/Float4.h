#pragma once
// The storage types of every animation runtime record: four-float vectors in 16-byte aligned slots
// and the transform built of them. They are plain data, laid out so that a record can be copied as
// bytes and every vector loaded as one SIMD value; the arithmetic on them is in VectorMath.h.
//
// Stored forms (the transfers are defined once per kind in Float4Transfer.cpp):
//   "float4": "x", "y", "z", "w" ("float", 16 bytes); "float3": "x", "y", "z" (12 bytes), the fourth
//   lane neither written nor read; both carry kMetaFlagVectorValue on their node and components;
//   "xform": "t" ("float3"), "q" ("float4"), "s" ("float3"), 40 bytes. The blob image holds all
//   four lanes of every slot.

#include <cstdint>

// A vector, a quaternion (x, y, z, w with w the scalar) or a scale; dot products, cross products
// and lengths of vectors use x, y and z only.
struct alignas(16) float4
{
    float x, y, z, w;

    static const char* GetTypeName() { return "float4"; }
    static constexpr uint32_t kMinimumStoredSize = 16;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A float4 whose fourth lane carries no meaning: positions, directions and scales of stored records.
struct alignas(16) float3 : float4
{
    float3() = default;
    constexpr float3(float x_, float y_, float z_, float w_ = 0.0f) : float4{x_, y_, z_, w_} {}
    constexpr float3(const float4& v) : float4(v) {}

    static const char* GetTypeName() { return "float3"; }
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A transform: translation, unit rotation, scale; the identity unless given. Composition rules are
// VectorMath.h's.
struct alignas(16) xform
{
    float3 t = float3(0.0f, 0.0f, 0.0f, 0.0f);
    float4 q = float4{0.0f, 0.0f, 0.0f, 1.0f};
    float3 s = float3(1.0f, 1.0f, 1.0f, 1.0f);

    static const char* GetTypeName() { return "xform"; }
    static constexpr uint32_t kMinimumStoredSize = 40;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// An affine matrix as four columns: a point p maps to c0·p.x + c1·p.y + c2·p.z + c3.
struct alignas(16) AffineMatrix
{
    float4 c0, c1, c2, c3;
};

static_assert(sizeof(float4) == 16 && sizeof(float3) == 16, "a vector fills one 16-byte slot");
static_assert(sizeof(xform) == 3 * sizeof(float4), "a transform is three slots");
static_assert(sizeof(AffineMatrix) == 4 * sizeof(float4), "a matrix is four columns");

constexpr float4 MakeFloat4(float x, float y, float z, float w)
{
    return float4{x, y, z, w};
}

// Translation (0,0,0,0), rotation (0,0,0,1), scale (1,1,1,1), all four lanes.
constexpr xform IdentityXform()
{
    return xform{float3(0.0f, 0.0f, 0.0f, 0.0f), float4{0.0f, 0.0f, 0.0f, 1.0f}, float3(1.0f, 1.0f, 1.0f, 1.0f)};
}

// Columns (1,0,0,0), (0,1,0,0), (0,0,1,0), (0,0,0,0).
constexpr AffineMatrix IdentityAffineMatrix()
{
    return AffineMatrix{float4{1.0f, 0.0f, 0.0f, 0.0f}, float4{0.0f, 1.0f, 0.0f, 0.0f}, float4{0.0f, 0.0f, 1.0f, 0.0f},
                        float4{0.0f, 0.0f, 0.0f, 0.0f}};
}
