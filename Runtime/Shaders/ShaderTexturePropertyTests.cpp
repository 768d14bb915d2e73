// Texture properties of a property sheet: the entry and its three companion vectors, what a
// binding and a texture of none write, the dimension check, and the adoption of an existing vector.
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class ShaderTexturePropertyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ExecuteRuntimeInitializations();
        ASSERT_TRUE(IsFastPropertyNameRegistryLive());
        m_Texture = Named("_TextureUnderTest");
        m_ST = Named("_TextureUnderTest_ST");
        m_TexelSize = Named("_TextureUnderTest_TexelSize");
        m_HDR = Named("_TextureUnderTest_HDR");
    }
    static int32_t Named(const char* text)
    {
        FastPropertyName name;
        name.Init(text);
        return name.index;
    }
    // The vector's four floats, empty when the sheet lacks it.
    std::vector<float> Vector(int32_t name) const
    {
        const int index = m_Sheet.Find(kShaderPropertyVector, name);
        if (index < 0)
            return {};
        const float* value = reinterpret_cast<const float*>(m_Sheet.GetValueAddress(index));
        return std::vector<float>(value, value + 4);
    }
    bool IsCompanion(int32_t name) const
    {
        const int index = m_Sheet.Find(kShaderPropertyVector, name);
        return index >= 0 && (m_Sheet.GetDescriptorAt(index) & ShaderPropertySheet::kAuxiliaryVectorFlag) != 0;
    }
    ShaderPropertyTextureValue Entry() const
    {
        ShaderPropertyTextureValue entry = {};
        const int index = m_Sheet.Find(kShaderPropertyTexture, m_Texture);
        EXPECT_GE(index, 0);
        if (index >= 0)
            memcpy(&entry, m_Sheet.GetValueAddress(index), sizeof(entry));
        return entry;
    }
    void SetPropertyDimension(int32_t dimension)
    {
        const int index = m_Sheet.Find(kShaderPropertyTexture, m_Texture);
        ASSERT_GE(index, 0);
        memcpy(m_Sheet.GetValueAddress(index) + offsetof(ShaderPropertyTextureValue, word2), &dimension, sizeof(dimension));
    }

    ShaderPropertySheet m_Sheet{kMemShader};
    int32_t m_Texture = -1;
    int32_t m_ST = -1;
    int32_t m_TexelSize = -1;
    int32_t m_HDR = -1;
};

const ShaderTextureBinding kCubeBinding = {41, 4, 3, {0.25f, 0.125f, 4.0f, 8.0f}, {2.0f, 1.5f, 0.5f, 0.25f}};

TEST_F(ShaderTexturePropertyTest, ANewPropertyComesWithItsThreeCompanionsAtTheirDefaults)
{
    m_Sheet.SetTexture(m_Texture, nullptr);
    EXPECT_EQ(4, m_Sheet.GetPropertyCount());
    EXPECT_EQ(1, m_Sheet.GetKindEnd(kShaderPropertyTexture) - m_Sheet.GetKindBegin(kShaderPropertyTexture));
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), Vector(m_ST));
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), Vector(m_TexelSize));
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), Vector(m_HDR));
    for (int32_t companion : {m_ST, m_TexelSize, m_HDR})
        EXPECT_TRUE(IsCompanion(companion)) << FastPropertyName{companion}.GetName();
    const ShaderPropertyTextureValue entry = Entry();
    EXPECT_EQ(0u, entry.textureID);
    EXPECT_EQ(0, entry.dimension);
    EXPECT_EQ(1, entry.word2);
    EXPECT_EQ(-1, entry.fallbackBuiltin);
    // The index words point at the companions, in the order _ST, _TexelSize, _HDR.
    const int vectors = m_Sheet.GetKindBegin(kShaderPropertyVector);
    EXPECT_EQ(m_ST, m_Sheet.GetNameAt(vectors + entry.extra[0]));
    EXPECT_EQ(m_TexelSize, m_Sheet.GetNameAt(vectors + entry.extra[1]));
    EXPECT_EQ(m_HDR, m_Sheet.GetNameAt(vectors + entry.extra[2]));
}

TEST_F(ShaderTexturePropertyTest, ABindingFillsTheEntryAndNoneClearsItButKeepsScaleAndOffset)
{
    LogCapture log;
    m_Sheet.SetTextureBinding(m_Texture, &kCubeBinding);
    ShaderPropertyTextureValue entry = Entry();
    EXPECT_EQ(41u, entry.textureID);
    EXPECT_EQ(4, entry.dimension);
    EXPECT_EQ(3, entry.word3);
    EXPECT_EQ((std::vector<float>{0.25f, 0.125f, 4.0f, 8.0f}), Vector(m_TexelSize));
    EXPECT_EQ((std::vector<float>{2.0f, 1.5f, 0.5f, 0.25f}), Vector(m_HDR));
    const float scaled[4] = {3, 3, 0.5f, 0.5f};
    m_Sheet.SetVector(m_ST, scaled);

    SetPropertyDimension(2);
    m_Sheet.SetTextureBinding(m_Texture, nullptr);
    entry = Entry();
    EXPECT_EQ(0u, entry.textureID);
    EXPECT_EQ(0, entry.dimension);
    EXPECT_EQ(0, entry.word3);
    EXPECT_EQ(2, entry.word2);
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), Vector(m_TexelSize));
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), Vector(m_HDR));
    EXPECT_EQ(std::vector<float>(scaled, scaled + 4), Vector(m_ST));
    // A texture of none never logs, and the sheet did not grow.
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(4, m_Sheet.GetPropertyCount());
    // Without the texture class's description a texture cannot be read: it is assigned as none.
    m_Sheet.SetTextureBinding(m_Texture, &kCubeBinding);
    SetShaderTextureBindingFunction(nullptr);
    m_Sheet.SetTexture(m_Texture, reinterpret_cast<const Texture*>(&kCubeBinding));
    EXPECT_EQ(0u, Entry().textureID);
}

TEST_F(ShaderTexturePropertyTest, AWrongDimensionIsLoggedAndAssignedAllTheSame)
{
    m_Sheet.SetTextureBinding(m_Texture, nullptr);
    SetPropertyDimension(2);
    LogCapture log;
    m_Sheet.SetTextureBinding(m_Texture, &kCubeBinding);
    EXPECT_EQ(1, log.Count("Error assigning cubemap texture to 2D texture property '_TextureUnderTest': Dimensions must match"));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(0u, log.Entries()[0].mode & kLogModeError);
    EXPECT_EQ(41u, Entry().textureID);
    // The accepted dimension, and a property of any dimension, pass silently.
    log.Clear();
    SetPropertyDimension(4);
    m_Sheet.SetTextureBinding(m_Texture, &kCubeBinding);
    SetPropertyDimension(1);
    m_Sheet.SetTextureBinding(m_Texture, &kCubeBinding);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ShaderTexturePropertyTest, AnExistingVectorOfACompanionsNameBecomesTheCompanion)
{
    const float earlier[4] = {5, 6, 7, 8};
    m_Sheet.SetVector(m_ST, earlier);
    EXPECT_FALSE(IsCompanion(m_ST));
    m_Sheet.SetTextureBinding(m_Texture, &kCubeBinding);
    EXPECT_EQ(4, m_Sheet.GetPropertyCount());
    EXPECT_TRUE(IsCompanion(m_ST));
    // A new property's companions start at their defaults, an adopted one among them.
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), Vector(m_ST));
    // A second texture on the same sheet gets companions of its own.
    const int32_t other = Named("_OtherTexture");
    m_Sheet.SetTextureBinding(other, &kCubeBinding);
    EXPECT_EQ(8, m_Sheet.GetPropertyCount());
    EXPECT_EQ((std::vector<float>{0.25f, 0.125f, 4.0f, 8.0f}), Vector(Named("_OtherTexture_TexelSize")));
    EXPECT_EQ((std::vector<float>{0.25f, 0.125f, 4.0f, 8.0f}), Vector(m_TexelSize));
}
} // namespace

namespace
{
void DescribeAsCubeBinding(const Texture& texture, ShaderTextureBinding& binding)
{
    binding = *reinterpret_cast<const ShaderTextureBinding*>(&texture);
}

TEST_F(ShaderTexturePropertyTest, ATextureWithScaleAndOffsetWritesItsScaleOffsetCompanion)
{
    SetShaderTextureBindingFunction(&DescribeAsCubeBinding);
    const float scale[2] = {2.0f, 0.5f};
    const float offset[2] = {0.25f, -1.0f};
    m_Sheet.SetTextureWithScaleOffset(m_Texture, reinterpret_cast<const Texture*>(&kCubeBinding), scale, offset);
    SetShaderTextureBindingFunction(nullptr);
    EXPECT_EQ(41u, Entry().textureID);
    EXPECT_EQ((std::vector<float>{2.0f, 0.5f, 0.25f, -1.0f}), Vector(m_ST));
    EXPECT_EQ((std::vector<float>{0.25f, 0.125f, 4.0f, 8.0f}), Vector(m_TexelSize));
    EXPECT_EQ(4, m_Sheet.GetPropertyCount());
    // Setting it again on the existing entry writes the companion in place.
    const float unit[2] = {1.0f, 1.0f};
    const float none[2] = {0.0f, 0.0f};
    m_Sheet.SetTextureWithScaleOffset(m_Texture, nullptr, unit, none);
    EXPECT_EQ(0u, Entry().textureID);
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), Vector(m_ST));
    EXPECT_EQ(4, m_Sheet.GetPropertyCount());
}
} // namespace
