// The GI's textures: per kind the lightmap format, colour space and filter, hidden and zeroed
// texels uploaded once.
#include "Runtime/GI/GITexture.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Testing/RecordingTextureDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"

#include <gtest/gtest.h>

namespace
{
const bool g_GITextureClassesForTests = AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);

class GITextureTest : public LightingTestFixtures::LightingTest
{
};

TEST_F(GITextureTest, EachKindGetsItsFormatColourSpaceAndFilter)
{
    RecordingTextureDevice device;
    const int defaultFilter = 1;
    const struct
    {
        int kind;
        int lightmapFormat, colorSpace, filter;
    } cases[] = {{0, 0, 1, 0}, {2, 2, 0, 0}, {3, 2, 0, defaultFilter}, {4, 0, 1, defaultFilter},
                 {5, 0, 1, defaultFilter}, {7, 0, 1, 0}};
    for (const auto& c : cases)
    {
        Texture2D* texture = CreateGITexture(8, 4, c.kind, "GI texture");
        ASSERT_NE(nullptr, texture) << c.kind;
        EXPECT_EQ(c.lightmapFormat, texture->GetLightmapFormat()) << c.kind;
        EXPECT_EQ(c.colorSpace, texture->GetStoredColorSpace()) << c.kind;
        EXPECT_EQ(c.filter, texture->GetFilterMode()) << c.kind;
        EXPECT_EQ(61u, texture->GetHideFlags()) << c.kind;
        EXPECT_EQ(8, texture->GetDataWidth());
        EXPECT_EQ(kTexFormatRGBA32, texture->GetTextureFormat());
        EXPECT_STREQ("GI texture", texture->GetName());
        ASSERT_NE(nullptr, texture->GetTexData());
        const uint8_t* bytes = texture->GetTexData()->GetData();
        size_t nonZero = 0;
        for (size_t i = 0; i < texture->GetTexData()->GetDataSize(); ++i)
            nonZero += bytes[i] != 0;
        EXPECT_EQ(0u, nonZero) << c.kind;
        DestroyObjectNow(texture);
    }
    ASSERT_EQ(std::size(cases), device.uploads.size());
    EXPECT_EQ(1, device.uploads[0].mipCount);
    EXPECT_EQ(size_t(8 * 4 * 4), device.uploads[0].bytes.size());
    EXPECT_EQ(nullptr, CreateGITexture(-1, 4, 3, "refused"));
}
} // namespace
