#include "Runtime/Graphics/Testing/RecordingTextureDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

namespace
{
class TextureBindingsTest : public ObjectBindingTest
{
protected:
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DestroyObjectNow(texture);
        ObjectBindingTest::TearDown();
    }
    Texture2D* MakeTexture(int width, int height)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, texture);
        if (texture == nullptr)
            return nullptr;
        texture->ResetToDefaults();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 1, 1, -1, 0));
        m_Textures.push_back(texture);
        return texture;
    }
    static std::string Call(const char* method, int count, const AddArguments& add)
    {
        return CallTestString("TextureBindingChecks", method, count, add);
    }
    static ScriptingObjectPtr Wrapper(Texture* texture) { return texture != nullptr ? GetManagedWrapper(texture) : nullptr; }

    RecordingTextureDevice device;
    std::vector<Texture2D*> m_Textures;
};

// The names registered for area 16 and for the device copies of area 11, in registration order.
TEST_F(TextureBindingsTest, TheAreasRegisterTheirNamesInTableOrder)
{
    const std::vector<std::string> texture = {
        "ZanthEngine.Texture::get_masterTextureLimit",
        "ZanthEngine.Texture::set_masterTextureLimit",
        "ZanthEngine.Texture::get_anisotropicFiltering",
        "ZanthEngine.Texture::set_anisotropicFiltering",
        "ZanthEngine.Texture::SetGlobalAnisotropicFilteringLimits",
        "ZanthEngine.Texture::Internal_GetWidth",
        "ZanthEngine.Texture::Internal_GetHeight",
        "ZanthEngine.Texture::Internal_GetDimension",
        "ZanthEngine.Texture::get_filterMode",
        "ZanthEngine.Texture::set_filterMode",
        "ZanthEngine.Texture::get_anisoLevel",
        "ZanthEngine.Texture::set_anisoLevel",
        "ZanthEngine.Texture::get_wrapMode",
        "ZanthEngine.Texture::set_wrapMode",
        "ZanthEngine.Texture::get_mipMapBias",
        "ZanthEngine.Texture::set_mipMapBias",
        "ZanthEngine.Texture::INTERNAL_get_texelSize",
        "ZanthEngine.Texture::INTERNAL_CALL_GetNativeTexturePtr",
        "ZanthEngine.Texture::GetNativeTextureID",
    };
    const std::vector<std::string> copies = {
        "ZanthEngine.Graphics::CopyTexture_Full",
        "ZanthEngine.Graphics::CopyTexture_Slice",
        "ZanthEngine.Graphics::CopyTexture_Region",
    };
    auto names = [](int number) {
        std::vector<std::string> result;
        const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(number);
        EXPECT_NE(nullptr, area) << number;
        for (int i = 0; area != nullptr && area->names[i] != nullptr; ++i)
        {
            EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
            result.push_back(area->names[i]);
        }
        return result;
    };
    EXPECT_EQ(texture, names(16));
    const std::vector<std::string> graphics = names(11);
    ASSERT_GE(graphics.size(), copies.size());
    EXPECT_EQ(copies, std::vector<std::string>(graphics.end() - 3, graphics.end()));
}

TEST_F(TextureBindingsTest, EveryTextureExternFindsItsNativeAndEveryInstanceOneRefusesADestroyedTexture)
{
    Texture2D* texture = MakeTexture(8, 4);
    ASSERT_NE(nullptr, texture);
    {
        LogCapture log;
        EXPECT_EQ("", Call("MissingNatives", 1, [&](ManagedArgumentList& arguments) { arguments.AddObject(Wrapper(texture)); }));
    }
    Texture2D* doomed = MakeTexture(4, 4);
    ASSERT_NE(nullptr, doomed);
    ScriptingObjectPtr wrapper = Wrapper(doomed);
    m_Textures.pop_back();
    DestroyObjectNow(doomed);
    // Every extern of Texture taking one (11 instance ones and three statics); the copies take a
    // destroyed texture as null and log instead.
    LogCapture log;
    EXPECT_EQ("Graphics::CopyTexture_Full\nGraphics::CopyTexture_Slice\nGraphics::CopyTexture_Region\n:14", Call("AcceptingDestroyed", 1, [&](ManagedArgumentList& arguments) { arguments.AddObject(wrapper); }));
}

TEST_F(TextureBindingsTest, PropertiesReadTheTextureAndSettersReachTheSamplerRecord)
{
    Texture2D* texture = MakeTexture(8, 4);
    ASSERT_NE(nullptr, texture);
    const intptr_t handle = device.GetNativeTexturePointer(texture->GetTextureID());
    ScriptingObjectPtr wrapper = Wrapper(texture);
    const std::string sampler = std::to_string(texture->GetFilterMode()) + " " + std::to_string(texture->GetAnisoLevel()) +
                                " " + std::to_string(texture->GetWrapMode()) + " 0";
    EXPECT_EQ("8 4 2 " + sampler + " 0.125 0.25 " + std::to_string(handle) + " " + std::to_string(handle),
              Call("Describe", 1, [&](ManagedArgumentList& arguments) { arguments.AddObject(wrapper); }));

    // Values outside the enumerations reach the record as written.
    CallTestStatic("TextureBindingChecks", "SetSampler", 5, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(wrapper);
        arguments.AddInt(7);
        arguments.AddInt(16);
        arguments.AddInt(3);
        arguments.AddFloat(-0.5f);
    });
    EXPECT_EQ(7, texture->GetFilterMode());
    EXPECT_EQ(16, texture->GetAnisoLevel());
    EXPECT_EQ(3, texture->GetWrapMode());
    EXPECT_EQ(-0.5f, texture->GetMipMapBias());
}

TEST_F(TextureBindingsTest, SamplerSettersApplyOnlyChangesAndNaNAlwaysCountsAsOne)
{
    Texture2D* texture = MakeTexture(8, 8);
    ASSERT_NE(nullptr, texture);
    ScriptingObjectPtr wrapper = Wrapper(texture);
    auto setBias = [&](float bias) {
        CallTestStatic("TextureBindingChecks", "SetBias", 2, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(wrapper);
            arguments.AddFloat(bias);
        });
    };
    const int filter = texture->GetFilterMode();
    const int aniso = texture->GetAnisoLevel();
    const int wrap = texture->GetWrapMode();
    device.params.clear();
    CallTestStatic("TextureBindingChecks", "SetSampler", 5, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(wrapper);
        arguments.AddInt(filter);
        arguments.AddInt(aniso);
        arguments.AddInt(wrap);
        arguments.AddFloat(texture->GetMipMapBias());
    });
    EXPECT_TRUE(device.params.empty());
    setBias(std::nanf(""));
    setBias(std::nanf(""));
    EXPECT_EQ(2u, device.params.size());
}

TEST_F(TextureBindingsTest, GlobalLimitsCapTheAnisotropyThatReachesTheDeviceNotTheStoredLevel)
{
    Texture2D* strong = MakeTexture(8, 8);
    Texture2D* weak = MakeTexture(8, 8);
    ASSERT_NE(nullptr, strong);
    ASSERT_NE(nullptr, weak);
    strong->GetSettings().m_Aniso = 16;
    weak->GetSettings().m_Aniso = 1;
    auto setFiltering = [&](int forcedMin, int globalMax, int mode) {
        return Call("SetFiltering", 3, [&](ManagedArgumentList& arguments) {
            arguments.AddInt(forcedMin);
            arguments.AddInt(globalMax);
            arguments.AddInt(mode);
        });
    };
    auto lastAniso = [&](const Texture& texture) {
        int level = -1;
        for (const RecordedTextureParams& params : device.params)
            if (params.textureID == texture.GetTextureID())
                level = params.anisoLevel;
        return level;
    };
    EXPECT_EQ("1", setFiltering(2, 8, 1));
    EXPECT_EQ(8, lastAniso(*strong));
    EXPECT_EQ(1, lastAniso(*weak));
    EXPECT_EQ(16, strong->GetAnisoLevel());
    // The defaults again: applied once more, with the maximum 16.
    EXPECT_EQ("1", setFiltering(-1, -1, 1));
    EXPECT_EQ(16, lastAniso(*strong));
    EXPECT_EQ("5", Call("SetMasterLimit", 1, [](ManagedArgumentList& arguments) { arguments.AddInt(5); }));
    EXPECT_EQ(5, Texture::GetMasterTextureLimit());
    EXPECT_EQ("0", Call("SetMasterLimit", 1, [](ManagedArgumentList& arguments) { arguments.AddInt(0); }));
}

// Each form of Graphics.CopyTexture hands its arguments to the copy in their places; a null or
// destroyed texture arrives as null.
TEST_F(TextureBindingsTest, CopyTextureFormsPassTheirArgumentsInOrder)
{
    Texture2D* source = MakeTexture(16, 16);
    Texture2D* destination = MakeTexture(16, 16);
    ASSERT_NE(nullptr, source);
    ASSERT_NE(nullptr, destination);
    Texture2D* doomed = MakeTexture(4, 4);
    ScriptingObjectPtr gone = Wrapper(doomed);
    m_Textures.pop_back();
    DestroyObjectNow(doomed);
    auto copy = [](const char* method, ScriptingObjectPtr from, ScriptingObjectPtr to, int count, int mip) {
        CallTestStatic("TextureBindingChecks", method, count, [&](ManagedArgumentList& arguments) {
            arguments.AddObject(from);
            arguments.AddObject(to);
            if (count == 3)
                arguments.AddInt(mip);
        });
    };
    LogCapture log;
    copy("CopyFull", nullptr, Wrapper(destination), 2, 0);
    copy("CopyFull", Wrapper(source), gone, 2, 0);
    EXPECT_EQ(1, log.Count("Graphics.CopyTexture called with null source texture"));
    EXPECT_EQ(1, log.Count("Graphics.CopyTexture called with null destination texture"));
    copy("CopySlice", Wrapper(source), Wrapper(destination), 3, 9);
    EXPECT_EQ(1, log.Count("Graphics.CopyTexture called with invalid destination mip level (got 9, have 5 mips)"));
    copy("CopyRegion", Wrapper(source), Wrapper(destination), 2, 0);
    EXPECT_EQ(1, log.Count("Graphics.CopyTexture called with negative region coordinate or size (srcX -1, srcY 2, srcWidth "
                           "3, srcHeight 4, dstX 5, dstY 6)"));
}
} // namespace
