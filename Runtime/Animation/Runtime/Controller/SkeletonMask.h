#pragma once
// A layer's per-transform weights: which bound transforms the layer drives. An entry names a
// transform by its path hash; a weight above 0 lets the layer write it. A layer without a mask, or
// with an empty one, drives every transform. Part of the controller constant (LayerConstant); read
// by the clip set build, which turns it into the layer's value mask. Stored form "SkeletonMask"
// ("m_Data", an array of "SkeletonMaskElement": "m_PathHash" "unsigned int", "m_Weight" "float").

#include "Runtime/Serialize/OffsetPtr.h"

#include <cstdint>

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;

    static const char* GetTypeName() { return "SkeletonMaskElement"; }
    static constexpr uint32_t kMinimumStoredSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SkeletonMask
{
    uint32_t m_DataCount = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;

    static const char* GetTypeName() { return "SkeletonMask"; }
    static constexpr uint32_t kMinimumStoredSize = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
