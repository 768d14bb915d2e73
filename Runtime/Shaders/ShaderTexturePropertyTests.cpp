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
        memcpy(m_Sheet.GetValueAddress(index) + offsetof(ShaderPropertyTextureValue, propertyDimension), &dimension, sizeof(dimension));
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
    EXPECT_EQ(0, entry.textureDimension);
    EXPECT_EQ(1, entry.propertyDimension);
    EXPECT_EQ(-1, entry.defaultTextureName);
    // The index words point at the companions, in the order _ST, _TexelSize, _HDR.
    const int vectors = m_Sheet.GetKindBegin(kShaderPropertyVector);
    EXPECT_EQ(m_ST, m_Sheet.GetNameAt(vectors + entry.scaleOffsetIndex));
    EXPECT_EQ(m_TexelSize, m_Sheet.GetNameAt(vectors + entry.texelSizeIndex));
    EXPECT_EQ(m_HDR, m_Sheet.GetNameAt(vectors + entry.hdrDecodeIndex));
}

TEST_F(ShaderTexturePropertyTest, ABindingFillsTheEntryAndNoneClearsItButKeepsScaleAndOffset)
{
    LogCapture log;
    m_Sheet.SetTextureBinding(m_Texture, &kCubeBinding);
    ShaderPropertyTextureValue entry = Entry();
    EXPECT_EQ(41u, entry.textureID);
    EXPECT_EQ(4, entry.textureDimension);
    EXPECT_EQ(3, entry.vrUsage);
    EXPECT_EQ((std::vector<float>{0.25f, 0.125f, 4.0f, 8.0f}), Vector(m_TexelSize));
    EXPECT_EQ((std::vector<float>{2.0f, 1.5f, 0.5f, 0.25f}), Vector(m_HDR));
    const float scaled[4] = {3, 3, 0.5f, 0.5f};
    m_Sheet.SetVector(m_ST, scaled);

    SetPropertyDimension(2);
    m_Sheet.SetTextureBinding(m_Texture, nullptr);
    entry = Entry();
    EXPECT_EQ(0u, entry.textureID);
    EXPECT_EQ(0, entry.textureDimension);
    EXPECT_EQ(0, entry.vrUsage);
    EXPECT_EQ(2, entry.propertyDimension);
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

// How many entries each setter makes for a new property, and how a later SetTexture completes a
// property made without companions.
TEST_F(ShaderTexturePropertyTest, EachSetterMakesItsOwnShareOfCompanions)
{
    struct Case
    {
        const char* label;
        void (*set)(ShaderPropertySheet& sheet, int32_t name);
        int entries;
    };
    const Case cases[] = {
        {"SetTexture", [](ShaderPropertySheet& s, int32_t n) { s.SetTexture(n, nullptr); }, 4},
        {"SetTextureWithoutScaleOffset", [](ShaderPropertySheet& s, int32_t n) { s.SetTextureWithoutScaleOffset(n, nullptr); }, 3},
        {"SetTextureWithDimension", [](ShaderPropertySheet& s, int32_t n) { s.SetTextureWithDimension(n, 12, 2, 0); }, 1},
    };
    for (const Case& c : cases)
    {
        m_Sheet.Clear(false);
        c.set(m_Sheet, m_Texture);
        EXPECT_EQ(c.entries, m_Sheet.GetPropertyCount()) << c.label;
        EXPECT_EQ(c.entries - 1, m_Sheet.GetKindEnd(kShaderPropertyVector) - m_Sheet.GetKindBegin(kShaderPropertyVector)) << c.label;
        for (int i = m_Sheet.GetKindBegin(kShaderPropertyVector); i < m_Sheet.GetKindEnd(kShaderPropertyVector); ++i)
            EXPECT_NE(0u, m_Sheet.GetDescriptorAt(i) & ShaderPropertySheet::kAuxiliaryVectorFlag) << c.label;
        EXPECT_EQ(c.entries != 4, Vector(m_ST).empty()) << c.label;
    }
    // The property made by id alone gets each companion when one is first written: SetTexture
    // writes the texel size and the decode values, a scale the "_ST".
    m_Sheet.SetTexture(m_Texture, nullptr);
    EXPECT_EQ(2, m_Sheet.GetKindEnd(kShaderPropertyVector) - m_Sheet.GetKindBegin(kShaderPropertyVector));
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), Vector(m_TexelSize));
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), Vector(m_HDR));
    EXPECT_EQ(0u, Entry().textureID);
    m_Sheet.SetTextureScaleOffsetComponent(m_Texture, 0, 2.0f);
    EXPECT_EQ((std::vector<float>{2, 1, 0, 0}), Vector(m_ST));
    EXPECT_EQ(4, m_Sheet.GetPropertyCount());
}

// Stands in for the texture class: reports a stored id of 300 and a reported id of 400, with the
// sides of what it was asked for.
void DescribeForTest(const Texture&, bool useStoredId, ShaderTextureBinding& binding)
{
    binding = ShaderTextureBinding{useStoredId ? 300 : 400, 2, 0, {0.5f, 0.25f, useStoredId ? 2.0f : 3.0f, 4.0f},
                                   {1, 1, 0, 0}};
}

TEST_F(ShaderTexturePropertyTest, TheGeneralSettersUseTheStoredIdAndGUIDrawingTheReportedOne)
{
    SetShaderTextureBindingFunction(&DescribeForTest);
    const Texture* texture = reinterpret_cast<const Texture*>(&kCubeBinding);
    const float scale[2] = {2, 2};
    const float offset[2] = {0, 0};
    m_Sheet.SetTexture(m_Texture, texture);
    EXPECT_EQ(300u, Entry().textureID);
    EXPECT_EQ(2.0f, Vector(m_TexelSize)[2]);
    m_Sheet.SetTextureDataSizeWithScaleOffset(m_Texture, texture, scale, offset);
    EXPECT_EQ(400u, Entry().textureID);
    EXPECT_EQ(3.0f, Vector(m_TexelSize)[2]);
    EXPECT_EQ((std::vector<float>{2, 2, 0, 0}), Vector(m_ST));
    m_Sheet.SetTextureWithScaleOffset(m_Texture, texture, scale, offset);
    EXPECT_EQ(300u, Entry().textureID);
    SetShaderTextureBindingFunction(nullptr);
}

TEST_F(ShaderTexturePropertyTest, ScaleAndOffsetSnapInPairsToTheirDefaults)
{
    struct Case
    {
        float scale[2];
        float offset[2];
        std::vector<float> stored;
    };
    const Case cases[] = {
        {{0.9999995f, 1.0000008f}, {2e-7f, 0.5f}, {1, 1, 2e-7f, 0.5f}},
        {{1.0000005f, 0.9999995f}, {0.3f, 0.0f}, {1, 1, 0.3f, 0}},
        {{1.0000005f, 1.5f}, {5e-7f, -5e-7f}, {1.0000005f, 1.5f, 0, 0}},
        {{1.000002f, 1.0f}, {0.000002f, 0.0f}, {1.000002f, 1.0f, 0.000002f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        m_Sheet.SetTextureScaleOffset(m_Texture, c.scale, c.offset);
        EXPECT_EQ(c.stored, Vector(m_ST)) << c.scale[0] << " " << c.scale[1];
    }
    // One component of a new property starts from the defaults.
    for (int component : {1, 2})
    {
        m_Sheet.Clear(false);
        m_Sheet.SetTextureScaleOffsetComponent(m_Texture, component, component == 1 ? 3.0f : 0.5f);
        EXPECT_EQ(component == 1 ? (std::vector<float>{1, 3, 0, 0}) : (std::vector<float>{1, 1, 0.5f, 0}), Vector(m_ST));
    }
    m_Sheet.SetTextureScaleOffsetComponent(m_Texture, 0, 4.0f);
    EXPECT_EQ((std::vector<float>{4, 1, 0.5f, 0}), Vector(m_ST));
}

TEST_F(ShaderTexturePropertyTest, ATextureByIdNamesTwoDimensionsAndItsSides)
{
    m_Sheet.SetTexture2DById(m_Texture, 55, 64, 32, 1.0f / 64, 1.0f / 32);
    ShaderPropertyTextureValue entry = Entry();
    EXPECT_EQ(55u, entry.textureID);
    EXPECT_EQ(2, entry.textureDimension);
    EXPECT_EQ((std::vector<float>{1.0f / 64, 1.0f / 32, 64, 32}), Vector(m_TexelSize));
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), Vector(m_HDR));
    const float hdr[4] = {5, 1, 0, 1};
    m_Sheet.SetTextureHDRVector(m_Sheet.FindOrAddTexture(m_Texture), m_Texture, hdr);
    m_Sheet.SetTexture2DById(m_Texture, 0, 64, 32, 1.0f / 64, 1.0f / 32);
    entry = Entry();
    EXPECT_EQ(0u, entry.textureID);
    EXPECT_EQ(0, entry.textureDimension);
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), Vector(m_TexelSize));
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), Vector(m_HDR));
}

TEST_F(ShaderTexturePropertyTest, AShadersDefaultGivesTheAcceptedDimensionAndTheStandIn)
{
    const ShaderTextureDefault cube = {"white", 4};
    m_Sheet.AddTextureWithDefault(m_Texture, &cube);
    ShaderPropertyTextureValue entry = Entry();
    EXPECT_EQ(4, entry.propertyDimension);
    EXPECT_EQ(Named("white"), entry.defaultTextureName);
    EXPECT_EQ(0u, entry.textureID);
    EXPECT_EQ(4, m_Sheet.GetPropertyCount());
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), Vector(m_ST));
    const int32_t other = Named("_WithoutDefault");
    m_Sheet.AddTextureWithDefault(other, nullptr);
    ShaderPropertyTextureValue plain;
    memcpy(&plain, m_Sheet.GetValueAddress(m_Sheet.Find(kShaderPropertyTexture, other)), sizeof(plain));
    EXPECT_EQ(1, plain.propertyDimension);
    EXPECT_EQ(-1, plain.defaultTextureName);
}

// An entry given whole, or copied from another sheet, may carry index words of another sheet: they
// are never written through.
TEST_F(ShaderTexturePropertyTest, IndexWordsFromElsewhereAreResolvedAgainBeforeTheyAreWritten)
{
    m_Sheet.SetTexture(m_Texture, nullptr);
    const ShaderPropertyTextureValue foreign = {9, 2, 1, 0, -1, 1000, -7, 3};
    m_Sheet.SetTextureEntry(m_Texture, foreign);
    ShaderPropertyTextureValue entry = Entry();
    EXPECT_EQ(9u, entry.textureID);
    EXPECT_EQ(1000, entry.scaleOffsetIndex);
    const float scale[2] = {2, 3};
    const float offset[2] = {0.5f, 0.25f};
    m_Sheet.SetTextureScaleOffset(m_Texture, scale, offset);
    EXPECT_EQ((std::vector<float>{2, 3, 0.5f, 0.25f}), Vector(m_ST));
    m_Sheet.SetTextureBinding(m_Texture, &kCubeBinding);
    EXPECT_EQ((std::vector<float>{0.25f, 0.125f, 4.0f, 8.0f}), Vector(m_TexelSize));
    entry = Entry();
    const int vectors = m_Sheet.GetKindBegin(kShaderPropertyVector);
    EXPECT_EQ(m_ST, m_Sheet.GetNameAt(vectors + entry.scaleOffsetIndex));
    EXPECT_EQ(m_TexelSize, m_Sheet.GetNameAt(vectors + entry.texelSizeIndex));
    EXPECT_EQ(4, m_Sheet.GetPropertyCount());
}

TEST_F(ShaderTexturePropertyTest, ACopiedTextureBringsTheCompanionsItsSourceHas)
{
    ShaderPropertySheet source(kMemShader);
    source.SetTextureWithoutScaleOffset(m_Texture, nullptr);
    source.SetTextureBinding(m_Texture, &kCubeBinding);
    const float sourceHDR[4] = {3, 2, 1, 0};
    source.SetVector(m_HDR, sourceHDR, kShaderPropertySetColor);

    // This sheet's own "_ST" stays, since the source has none.
    const float mine[4] = {7, 7, 7, 7};
    m_Sheet.SetTexture(m_Texture, nullptr);
    m_Sheet.SetVector(m_ST, mine);
    m_Sheet.CopyTextureFrom(m_Texture, source);
    const ShaderPropertyTextureValue entry = Entry();
    EXPECT_EQ(41u, entry.textureID);
    EXPECT_EQ(4, entry.textureDimension);
    EXPECT_EQ(3, entry.vrUsage);
    EXPECT_EQ(-1, entry.scaleOffsetIndex);
    EXPECT_EQ(-1, entry.texelSizeIndex);
    EXPECT_EQ(-1, entry.hdrDecodeIndex);
    EXPECT_EQ(std::vector<float>(mine, mine + 4), Vector(m_ST));
    EXPECT_EQ((std::vector<float>{0.25f, 0.125f, 4.0f, 8.0f}), Vector(m_TexelSize));
    EXPECT_EQ(std::vector<float>(sourceHDR, sourceHDR + 4), Vector(m_HDR));
    const int hdr = m_Sheet.Find(kShaderPropertyVector, m_HDR);
    EXPECT_EQ(ShaderPropertySheet::kColorValueFlag | ShaderPropertySheet::kAuxiliaryVectorFlag,
              m_Sheet.GetDescriptorAt(hdr) & (ShaderPropertySheet::kColorValueFlag | ShaderPropertySheet::kAuxiliaryVectorFlag));

    EXPECT_EQ(4, m_Sheet.GetPropertyCount());
}
} // namespace
