// The built-in shader settings of GraphicsSettings: their defaults, the selection index (which
// follows neither memory nor file order) and the reset that brings the modes back.
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"

#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"

#include <gtest/gtest.h>

using namespace ProjectSettingsTestFixtures;

namespace
{
TEST(GraphicsSettingsBuiltinShaders, EachIndexSelectsItsOwnSettingAndLargerOnesTheDeferredOne)
{
    GraphicsSettings* settings = NewManager<GraphicsSettings>(g_GraphicsSettingsClassRecord);
    ASSERT_NE(nullptr, settings);
    for (uint32_t type = 0; type < 8; ++type)
    {
        EXPECT_EQ(0, settings->GetBuiltinShaderSetting(type).m_Shader) << type;
        EXPECT_EQ(1, settings->GetBuiltinShaderSetting(type).m_Mode) << type;
    }
    // Mark each index's setting with its own shader id; the eight must be distinct records.
    for (uint32_t type = 0; type < 8; ++type)
        settings->GetBuiltinShaderSetting(type).m_Shader = 100 + static_cast<int32_t>(type);
    for (uint32_t type = 0; type < 8; ++type)
        EXPECT_EQ(100 + static_cast<int32_t>(type), settings->GetBuiltinShaderSetting(type).m_Shader) << type;
    const uint32_t beyond[] = {8, 9, 0x80000000u, 0xFFFFFFFFu};
    for (uint32_t type : beyond)
        EXPECT_EQ(&settings->GetBuiltinShaderSetting(kBuiltinShaderDeferred), &settings->GetBuiltinShaderSetting(type)) << type;

    for (uint32_t type = 0; type < 8; ++type)
        settings->GetBuiltinShaderSetting(type).m_Mode = 0;
    settings->Reset();
    for (uint32_t type = 0; type < 8; ++type)
    {
        EXPECT_EQ(1, settings->GetBuiltinShaderSetting(type).m_Mode) << type;
        EXPECT_EQ(100 + static_cast<int32_t>(type), settings->GetBuiltinShaderSetting(type).m_Shader) << type;
    }
    DestroyObjectNow(settings);
}
} // namespace
