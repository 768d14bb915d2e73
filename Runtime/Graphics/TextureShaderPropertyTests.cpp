// What a shader property sheet records of a real texture: the ids and sides each setter takes, and
// the HDR decode values of its encoding in the colour space the project renders in.
#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
int g_SheetColorSpace = 0;
int SheetColorSpace()
{
    return g_SheetColorSpace;
}

class TextureShaderPropertyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Texture = PropertyNameToIndex("_TextureOnSheet");
        m_TexelSize = PropertyNameToIndex("_TextureOnSheet_TexelSize");
        m_HDR = PropertyNameToIndex("_TextureOnSheet_HDR");
        ASSERT_NE(-1, m_Texture);
        SetActiveColorSpaceQuery(&SheetColorSpace);
    }
    void TearDown() override
    {
        SetActiveColorSpaceQuery(nullptr);
        for (Texture2D* texture : m_Textures)
            DestroyObjectNow(texture);
    }
    Texture2D* Make(int width, int height)
    {
        Texture2D* texture = TextureTestFixtures::NewTexture2D();
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
        return texture;
    }
    std::vector<float> Vector(int32_t name) const
    {
        const int index = m_Sheet.Find(kShaderPropertyVector, name);
        if (index < 0)
            return {};
        const float* value = reinterpret_cast<const float*>(m_Sheet.GetValueAddress(index));
        return std::vector<float>(value, value + 4);
    }
    uint32_t AssignedID() const
    {
        ShaderPropertyTextureValue entry;
        memcpy(&entry, m_Sheet.GetValueAddress(m_Sheet.Find(kShaderPropertyTexture, m_Texture)), sizeof(entry));
        return entry.textureID;
    }

    ShaderPropertySheet m_Sheet{kMemShader};
    std::vector<Texture2D*> m_Textures;
    int32_t m_Texture = -1;
    int32_t m_TexelSize = -1;
    int32_t m_HDR = -1;
};

TEST_F(TextureShaderPropertyTest, ATextureGivesItsTexelSizeAndTheDecodeValuesOfItsColourSpace)
{
    TextureCapsPreset preset;
    RecordingTextureDevice device(preset);
    Texture2D* texture = Make(64, 64);
    texture->SetLightmapFormat(2);
    texture->SetStoredColorSpace(1);
    struct Case
    {
        int colorSpace;
        std::vector<float> hdr;
    };
    for (const Case& c : {Case{1, {34.493244f, 2.2f, 0, 1}}, Case{0, {5, 1, 0, 1}}})
    {
        g_SheetColorSpace = c.colorSpace;
        m_Sheet.SetTexture(m_Texture, texture);
        EXPECT_EQ((std::vector<float>{1.0f / 64, 1.0f / 64, 64, 64}), Vector(m_TexelSize));
        const std::vector<float> hdr = Vector(m_HDR);
        ASSERT_EQ(4u, hdr.size());
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.hdr[i], hdr[i]) << "colour space " << c.colorSpace << " value " << i;
    }
    EXPECT_EQ(texture->GetMainTextureID(), AssignedID());
}

// Without non-power-of-two support the device holds 128 x 64 for a texture of 100 x 60, and the
// texture samples its padded second copy: the sheet reports the texture's sides either way, with
// its own id for the general setters and the id in use for GUI drawing.
TEST_F(TextureShaderPropertyTest, PaddedDeviceSizesAreNeverReported)
{
    TextureCapsPreset preset;
    preset.npotSupport = 0;
    RecordingTextureDevice device(preset);
    Texture2D* texture = Make(100, 60);
    texture->UploadTexture();
    ASSERT_EQ(128, texture->GetGLWidth());
    ASSERT_TRUE(texture->IsSecondTextureInUse());

    m_Sheet.SetTexture(m_Texture, texture);
    EXPECT_EQ(texture->GetMainTextureID(), AssignedID());
    EXPECT_EQ((std::vector<float>{1.0f / 100, 1.0f / 60, 100, 60}), Vector(m_TexelSize));

    const float scale[2] = {1, 1};
    const float offset[2] = {0, 0};
    m_Sheet.SetTextureDataSizeWithScaleOffset(m_Texture, texture, scale, offset);
    EXPECT_EQ(texture->GetSecondTextureID(), AssignedID());
    EXPECT_EQ((std::vector<float>{1.0f / 100, 1.0f / 60, 100, 60}), Vector(m_TexelSize));
}
} // namespace
