// A material's array properties and its copy-on-write shared data: a holder of the shared data keeps
// what it took while the material changes, and every change marks the state hashes for rebuilding.
#include "Runtime/Shaders/Material.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
std::vector<float> ArrayOf(const ShaderPropertySheet& sheet, ShaderPropertyKind kind, int32_t name, size_t floatsPerElement)
{
    const int index = sheet.Find(kind, name);
    if (index < 0)
        return {};
    int count = 0;
    const uint8_t* data = sheet.GetArrayAt(index, &count);
    std::vector<float> values(static_cast<size_t>(count) * floatsPerElement);
    if (data != nullptr)
        memcpy(values.data(), data, values.size() * sizeof(float));
    return values;
}

TEST(MaterialArrays, EachKindStoresItsElementsAndKeepsItsFirstLength)
{
    Material material;
    const float floats[3] = {1, 2, 3};
    material.SetFloatArray(10, floats, 3);
    const float vectors[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    material.SetVectorArray(11, vectors, 2);
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    material.SetMatrixArray(12, matrix, 1);
    EXPECT_EQ(std::vector<float>(floats, floats + 3), ArrayOf(material.GetProperties(), kShaderPropertyFloat, 10, 1));
    EXPECT_EQ(std::vector<float>(vectors, vectors + 8), ArrayOf(material.GetProperties(), kShaderPropertyVector, 11, 4));
    EXPECT_EQ(std::vector<float>(matrix, matrix + 16), ArrayOf(material.GetProperties(), kShaderPropertyMatrix, 12, 16));
    // A longer write fills only the first length; a count of 0 adds nothing.
    const float longer[4] = {7, 8, 9, 10};
    material.SetFloatArray(10, longer, 4);
    EXPECT_EQ((std::vector<float>{7, 8, 9}), ArrayOf(material.GetProperties(), kShaderPropertyFloat, 10, 1));
    material.SetFloatArray(13, longer, 0);
    EXPECT_FALSE(material.GetProperties().HasProperty(13));
}

TEST(MaterialArrays, AHolderOfTheSharedDataKeepsWhatItTook)
{
    Material material;
    const float before[2] = {1, 2};
    material.SetFloatArray(20, before, 2);
    SharedMaterialData* held = material.AcquireSharedMaterialData();
    EXPECT_EQ(2, held->GetRefCount());
    const float after[2] = {5, 6};
    material.SetFloatArray(20, after, 2);
    EXPECT_EQ((std::vector<float>{1, 2}), ArrayOf(held->GetProperties(), kShaderPropertyFloat, 20, 1));
    EXPECT_EQ((std::vector<float>{5, 6}), ArrayOf(material.GetProperties(), kShaderPropertyFloat, 20, 1));
    EXPECT_EQ(1, held->GetRefCount());
    SharedMaterialData* own = material.AcquireSharedMaterialData();
    EXPECT_NE(held, own);
    EXPECT_EQ(2, own->GetRefCount());
    EXPECT_TRUE(own->AreStateHashesDirty());
    own->Release();
    held->Release();
}
} // namespace
