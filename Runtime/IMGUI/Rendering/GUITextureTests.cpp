// The GUI texture component: its reset values (the texture kept), the reference remapping of its
// texture after the behaviour's links, and its class callbacks (the first does nothing, none after
// graphics start-up, the clean-up forgets the shared material without destroying it).
#include "Runtime/IMGUI/Rendering/GUITexture.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
const bool g_GUITextureClassForTests = AddCoreClassHookInstallerForTests(&GUITexture::InstallClassHooks);

class OfferRecorder final : public RemapFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        offered.push_back(instanceID);
        flags.push_back(metaFlags);
        return instanceID + 1000;
    }
    std::vector<int32_t> offered;
    std::vector<uint32_t> flags;
};

GUITexture* NewGUITexture()
{
    return static_cast<GUITexture*>(
        Object::CreateByFactory(&g_GUITextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}

TEST(GUITexture, ResetGivesTheDefaultsAndKeepsTheTexture)
{
    GUITexture* texture = NewGUITexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_TRUE(texture->IsDerivedFrom(g_GUIElementClassRecord));
    texture->SetTextureInstanceID(77);
    texture->SetColor(ColorRGBA(1, 0, 0, 1));
    texture->SetPixelInset(Rectf(1, 2, 3, 4));
    texture->SetBorders(5, 6, 7, 8);
    texture->ResetToDefaults();
    EXPECT_EQ(77, texture->GetTextureInstanceID());
    const ColorRGBA& color = texture->GetColor();
    EXPECT_EQ(0.5f, color.r);
    EXPECT_EQ(0.5f, color.g);
    EXPECT_EQ(0.5f, color.b);
    EXPECT_EQ(0.5f, color.a);
    const Rectf& inset = texture->GetPixelInset();
    EXPECT_EQ(0.0f, inset.x);
    EXPECT_EQ(0.0f, inset.y);
    EXPECT_EQ(0.0f, inset.width);
    EXPECT_EQ(0.0f, inset.height);
    EXPECT_EQ(0, texture->GetLeftBorder());
    EXPECT_EQ(0, texture->GetRightBorder());
    EXPECT_EQ(0, texture->GetTopBorder());
    EXPECT_EQ(0, texture->GetBottomBorder());
    DestroyObjectNow(texture);
    // The colour's property sheet made the shared material, which the engine's clean-up destroys.
    if (Material* shared = GetSharedGUITextureMaterial())
        DestroyObjectNow(shared);
    GUITexture::CleanupClass();
}

// The texture is offered after the behaviour's game object link, under the flags in force, and
// takes the answer only when the remapper writes back.
TEST(GUITexture, RemappingOffersTheTextureAfterTheBehavioursLinks)
{
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack);
        GUITexture* texture = NewGUITexture();
        ASSERT_NE(nullptr, texture);
        texture->SetTextureInstanceID(42);
        OfferRecorder recorder;
        PPtrRemapper remapper(0, writeBack);
        remapper.SetGenerateIDFunctor(&recorder);
        remapper.PushMetaFlags(0x20);
        texture->SerializeRemap(remapper);
        ASSERT_EQ(2u, recorder.offered.size());
        EXPECT_EQ(0, recorder.offered[0]);
        EXPECT_EQ(42, recorder.offered[1]);
        EXPECT_EQ(0x20u, recorder.flags[1]);
        EXPECT_EQ(writeBack ? 1042 : 42, texture->GetTextureInstanceID());
        DestroyObjectNow(texture);
    }
}

TEST(GUITexture, CleanupForgetsTheSharedMaterialWithoutTouchingIt)
{
    // Stand-ins: the clean-up must not touch what the pointers name.
    alignas(16) static unsigned char material[16];
    alignas(16) static unsigned char shader[16];
    GetSharedGUITextureMaterial() = reinterpret_cast<Material*>(material);
    GetSharedGUITextureShader() = reinterpret_cast<Shader*>(shader);
    GUITexture::InitializeClass();
    EXPECT_EQ(reinterpret_cast<Material*>(material), GetSharedGUITextureMaterial());
    EXPECT_EQ(reinterpret_cast<Shader*>(shader), GetSharedGUITextureShader());
    GUITexture::CleanupClass();
    EXPECT_EQ(nullptr, GetSharedGUITextureMaterial());
    EXPECT_EQ(nullptr, GetSharedGUITextureShader());
}
} // namespace
