#pragma once
// Test support: a device's built-in values as the property look-ups see them, in plain arrays a
// test fills: 110 vectors, 19 matrices, 22 built-in texture records and the 7 default texture
// records by dimension (five words each: id, dimension, property dimension, a cleared word, the
// fallback name), and, once a test sets one, the default texture handles by dimension. Vector n
// starts as (n, n + 0.25, n + 0.5, n + 0.75), matrices as zeros, records as zeros.

#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <cstdint>

struct FakeBuiltinValues
{
    float vectors[kBuiltinVectorCount * 4] = {};
    float matrices[kBuiltinMatrixCount * 16] = {};
    int32_t textures[kBuiltinTextureCount * 5] = {};
    int32_t defaults[7 * 5] = {};
    uint32_t defaultHandles[7] = {};
    bool hasDefaultHandles = false;

    FakeBuiltinValues()
    {
        for (int n = 0; n < kBuiltinVectorCount; ++n)
            for (int c = 0; c < 4; ++c)
                vectors[4 * n + c] = static_cast<float>(n) + 0.25f * static_cast<float>(c);
    }
    void SetTexture(int number, uint32_t id, int32_t dimension)
    {
        textures[5 * number] = static_cast<int32_t>(id);
        textures[5 * number + 1] = dimension;
    }
    void SetDefault(int dimension, uint32_t id)
    {
        defaults[5 * dimension] = static_cast<int32_t>(id);
        defaults[5 * dimension + 1] = dimension;
    }
    void SetDefaultHandle(int dimension, uint32_t id)
    {
        defaultHandles[dimension] = id;
        hasDefaultHandles = true;
    }
    ShaderBuiltinValues View() const
    {
        ShaderBuiltinValues view;
        view.vectors = vectors;
        view.matrices = matrices;
        view.textures = reinterpret_cast<const uint8_t*>(textures);
        view.defaultTextures = reinterpret_cast<const uint8_t*>(defaults);
        view.defaultTextureIDs = hasDefaultHandles ? defaultHandles : nullptr;
        view.textureStride = 20;
        return view;
    }
};
