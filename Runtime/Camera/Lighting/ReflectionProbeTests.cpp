// The ReflectionProbe component: reset values, consistency bounds, its box, the stored form with
// its older layouts, the setters and what the probe shows.
#include "Runtime/Camera/Lighting/ReflectionProbe.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Camera/Lighting/Testing/ReflectionProbeTestFixtures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <cmath>
#include <limits>

namespace
{
using namespace ReflectionProbeTestFixtures;

TEST_F(ReflectionProbeTest, ANewProbeHasTheResetValues)
{
    ReflectionProbe* probe = NewProbe("Probe", Vector3f(1, 2, 3));
    EXPECT_EQ(0, probe->m_Type);
    EXPECT_EQ(0, probe->m_Mode);
    EXPECT_EQ(0, probe->m_RefreshMode);
    EXPECT_EQ(0, probe->m_TimeSlicingMode);
    EXPECT_EQ(128, probe->m_Resolution);
    EXPECT_EQ(0, probe->m_UpdateFrequency);
    EXPECT_EQ(1, probe->m_Importance);
    EXPECT_EQ(Vector3f(10, 10, 10), probe->m_BoxSize);
    EXPECT_EQ(Vector3f(0, 0, 0), probe->m_BoxOffset);
    EXPECT_FLOAT_EQ(0.3f, probe->m_NearClip);
    EXPECT_EQ(1000.0f, probe->m_FarClip);
    EXPECT_EQ(100.0f, probe->m_ShadowDistance);
    EXPECT_EQ(0xFFFFFFFFu, probe->m_CullingMask.m_Bits);
    EXPECT_EQ(1u, probe->m_ClearFlags);
    EXPECT_EQ(49.0f / 255.0f, probe->m_BackGroundColor.r);
    EXPECT_EQ(77.0f / 255.0f, probe->m_BackGroundColor.g);
    EXPECT_EQ(121.0f / 255.0f, probe->m_BackGroundColor.b);
    EXPECT_EQ(0.0f, probe->m_BackGroundColor.a);
    EXPECT_EQ(1.0f, probe->m_IntensityMultiplier);
    EXPECT_EQ(1.0f, probe->m_BlendDistance);
    EXPECT_TRUE(probe->m_HDR);
    EXPECT_FALSE(probe->m_BoxProjection);
    EXPECT_FALSE(probe->m_RenderDynamicObjects);
    EXPECT_TRUE(probe->m_UseOcclusionCulling);
    EXPECT_EQ(-1, probe->m_PendingRenderID);
    EXPECT_EQ(-9999, probe->m_LastFinishedFrame);
    EXPECT_FALSE(probe->m_RenderPending);
    EXPECT_TRUE(GetReflectionProbeRegistry()->IsRegistered(probe));
}

TEST_F(ReflectionProbeTest, TheConsistencyCheckRaisesToTheLowerBounds)
{
    ReflectionProbe* probe = NewProbe("Probe", Vector3f(0, 0, 0));
    probe->m_Resolution = 1;
    probe->m_NearClip = 0.0f;
    probe->m_FarClip = 0.0f;
    probe->m_UpdateFrequency = -5;
    probe->m_Importance = -3;
    probe->m_IntensityMultiplier = -2.0f;
    probe->m_BlendDistance = -1.0f;
    probe->CheckConsistency();
    EXPECT_EQ(2, probe->m_Resolution);
    EXPECT_FLOAT_EQ(0.01f, probe->m_NearClip);
    EXPECT_FLOAT_EQ(0.01001f, probe->m_FarClip);
    EXPECT_EQ(0, probe->m_UpdateFrequency);
    EXPECT_EQ(0, probe->m_Importance);
    EXPECT_EQ(0.0f, probe->m_IntensityMultiplier);
    EXPECT_EQ(0.0f, probe->m_BlendDistance);

    // NaN clip planes and shadow distance get their bounds; NaN intensity and blend distance stay.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    probe->m_NearClip = probe->m_FarClip = probe->m_ShadowDistance = nan;
    probe->m_IntensityMultiplier = probe->m_BlendDistance = nan;
    probe->CheckConsistency();
    EXPECT_FLOAT_EQ(0.01f, probe->m_NearClip);
    EXPECT_FLOAT_EQ(0.01001f, probe->m_FarClip);
    EXPECT_EQ(0.0f, probe->m_ShadowDistance);
    EXPECT_TRUE(std::isnan(probe->m_IntensityMultiplier));
    EXPECT_TRUE(std::isnan(probe->m_BlendDistance));
}

TEST_F(ReflectionProbeTest, TheBoxIsAxisAlignedAroundThePositionWithHalfTheAbsoluteSize)
{
    ReflectionProbe* probe = NewProbe("Probe", Vector3f(1, 2, 3), Vector3f(3, 3, 3));
    probe->m_BoxSize = Vector3f(-4, 2, 6);
    probe->m_BoxOffset = Vector3f(0, 1, 0);
    probe->FindTransform()->SetRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
    EXPECT_EQ(Vector3f(2, 1, 3), probe->GetExtents());
    const AABB box = probe->GetBounds();
    EXPECT_EQ(Vector3f(2, 1, 3), box.m_Extent);
    EXPECT_EQ(Vector3f(1, 3, 3), box.m_Center);
}

TEST_F(ReflectionProbeTest, TheStoredOrderPutsImportanceAfterTheBoolsAndTheTexturesLast)
{
    ReflectionProbe* probe = NewProbe("Probe", Vector3f(0, 0, 0));
    TypeTree tree(kMemTest);
    GenerateTypeTree(*probe, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("ReflectionProbe", root.Type());
    EXPECT_EQ(2, root.GetNode().m_Version);
    const char* const names[] = {"m_Enabled", "m_Type", "m_Mode", "m_RefreshMode", "m_TimeSlicingMode", "m_Resolution",
                                 "m_UpdateFrequency", "m_BoxSize", "m_BoxOffset", "m_NearClip", "m_FarClip",
                                 "m_ShadowDistance", "m_ClearFlags", "m_BackGroundColor", "m_CullingMask",
                                 "m_IntensityMultiplier", "m_BlendDistance", "m_HDR", "m_BoxProjection",
                                 "m_RenderDynamicObjects", "m_UseOcclusionCulling", "m_Importance",
                                 "m_CustomBakedTexture", "m_BakedTexture"};
    TypeTreeIterator field = root.FindChildByPath("m_Enabled");
    for (const char* name : names)
    {
        ASSERT_FALSE(field.IsNull()) << name;
        EXPECT_STREQ(name, field.Name());
        field = field.NextSibling();
    }
    EXPECT_TRUE(field.IsNull());
    EXPECT_STREQ("SInt16", root.FindChildByPath("m_Importance").Type());
    EXPECT_STREQ("PPtr<Texture>", root.FindChildByPath("m_BakedTexture").Type());
    EXPECT_STREQ("BitField", root.FindChildByPath("m_CullingMask").Type());
    EXPECT_EQ(2, root.FindChildByPath("m_CullingMask").GetNode().m_Version);
    EXPECT_EQ(uint32_t(kMetaFlagVectorValue), root.FindChildByPath("m_BoxSize").GetNode().m_MetaFlag);
}

// A probe stored in its own layout, read back by name after the stored versions were lowered.
float ReadWithStoredVersions(ReflectionProbe& source, ReflectionProbe& target, int probeVersion, int maskVersion)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    EXPECT_TRUE(WriteInByteOrder(source, false, bytes));
    StoredObject stored;
    GenerateTypeTree(source, stored.tree, 0);
    stored.tree.GetNode(0).m_Version = static_cast<int16_t>(probeVersion);
    stored.tree.GetNode(stored.tree.Root().FindChildByPath("m_CullingMask").GetPosition()).m_Version =
        static_cast<int16_t>(maskVersion);
    stored.stream.assign(kStoredObjectLead, 0xCD);
    stored.stream.insert(stored.stream.end(), bytes.begin(), bytes.end());
    stored.stream.insert(stored.stream.end(), kStoredObjectTrail, 0xEE);
    stored.start = kStoredObjectLead;
    stored.size = static_cast<uint32_t>(bytes.size());
    dynamic_array<uint8_t> streamed(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(streamed);
    EXPECT_TRUE(SafeReadObject(target, stored.tree.Root(), cache, stored.start, stored.size, 0));
    return target.m_IntensityMultiplier;
}

TEST_F(ReflectionProbeTest, OlderVersionsConvertTheIntensityAndTheCullingMask)
{
    struct Case
    {
        int probeVersion;
        int maskVersion;
        float intensity;
        uint32_t mask;
        float expectedIntensity;
        uint32_t expectedMask;
    };
    const Case cases[] = {
        {1, 1, 0.5f, 0x20u, 0.7353569f, 0xFFFF0020u},
        {1, 1, 0.5f, 0x10u, 0.7353569f, 0x10u},
        {2, 2, 0.5f, 0x20u, 0.5f, 0x20u},
        {1, 2, 0.002f, 0x20u, 0.02584f, 0x20u},
        {1, 2, 4.0f, 0x20u, powf(4.0f, 1.0f / 2.2f), 0x20u},
        {1, 2, 1.0f, 0x20u, 1.0f, 0x20u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "v" << c.probeVersion << " mask v" << c.maskVersion << " " << c.intensity);
        ReflectionProbe* source = NewProbe("Source", Vector3f(0, 0, 0));
        source->m_IntensityMultiplier = c.intensity;
        source->m_CullingMask = BitField(c.mask);
        source->m_Importance = 7;
        source->m_BakedTexture = 0;
        ReflectionProbe* target = NewProbe("Target", Vector3f(0, 0, 0));
        EXPECT_NEAR(c.expectedIntensity, ReadWithStoredVersions(*source, *target, c.probeVersion, c.maskVersion), 1e-5f);
        EXPECT_EQ(c.expectedMask, target->m_CullingMask.m_Bits);
        EXPECT_EQ(7, target->m_Importance);
    }
}

TEST_F(ReflectionProbeTest, NegativeImportanceLogsAndStoresZero)
{
    ReflectionProbe* probe = NewProbe("Probe", Vector3f(0, 0, 0));
    LogCapture log;
    probe->SetImportance(5);
    EXPECT_EQ(5, probe->m_Importance);
    EXPECT_TRUE(log.Entries().empty());
    probe->SetImportance(-25536);
    EXPECT_EQ(0, probe->m_Importance);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ(kNegativeProbeImportanceMessage, log.Entries()[0].message);
    EXPECT_EQ(probe->GetInstanceID(), log.Entries()[0].instanceID);
}

TEST_F(ReflectionProbeTest, AnUnknownModeLogsAndTheRecordShowsTheBlackCube)
{
    ReflectionProbe* probe = NewProbe("Probe", Vector3f(0, 0, 0));
    probe->m_Mode = 7;
    LogCapture log;
    EXPECT_EQ(nullptr, probe->GetTexture());
    EXPECT_TRUE(log.Contains("Unknown probe mode: 7"));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), probe->GetHDRDecodeValues());
}

TEST_F(ReflectionProbeTest, ARealtimeProbeShowsItsTargetOrItsBakedTextureUntilARenderIsPublished)
{
    ReflectionProbe* probe = NewRealtimeProbe("Probe", kReflectionProbeRefreshOnRequest, kReflectionProbeNoTimeSlicing);
    Texture* baked = static_cast<Texture*>(NewObjectOf(g_Texture2DClassRecord));
    Texture* target = static_cast<Texture*>(NewObjectOf(g_RenderTextureClassRecord));
    probe->m_BakedTexture = baked->GetInstanceID();
    EXPECT_EQ(baked, probe->GetTexture());
    probe->m_TargetTexture = target->GetInstanceID();
    EXPECT_EQ(target, probe->GetTexture());
    probe->m_TargetTexture = 0;
    probe->RenderProbe(kReflectionProbeNoTimeSlicing, 0);
    EXPECT_EQ(baked, probe->GetTexture());
    Frame();
    ASSERT_NE(nullptr, probe->m_RealtimeTexture);
    EXPECT_EQ(probe->m_RealtimeTexture, probe->GetTexture());
    // Leaving the registry destroys the realtime texture: the baked one shows again.
    probe->SetEnabled(false);
    EXPECT_EQ(nullptr, probe->m_RealtimeTexture);
    EXPECT_EQ(baked, probe->GetTexture());
}

// A baked or custom probe shows the texture its id names only while that is a texture: an object of
// another class behind the id, or a texture since destroyed, shows nothing.
TEST_F(ReflectionProbeTest, AStoredTextureIdShowsOnlyATextureThatStillExists)
{
    ReflectionProbe* probe = NewProbe("Probe", Vector3f(0, 0, 0));
    for (const int32_t mode : {kReflectionProbeModeBaked, kReflectionProbeModeCustom})
    {
        SCOPED_TRACE(mode);
        probe->m_Mode = mode;
        int32_t& stored = mode == kReflectionProbeModeBaked ? probe->m_BakedTexture : probe->m_CustomBakedTexture;
        // Made here rather than by the fixture, which would destroy it a second time.
        Texture* texture = static_cast<Texture*>(
            Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        stored = texture->GetInstanceID();
        EXPECT_EQ(texture, probe->GetTexture());
        stored = probe->GetInstanceID();
        EXPECT_EQ(nullptr, probe->GetTexture()) << "another class";
        stored = texture->GetInstanceID();
        DestroyObjectNow(texture);
        EXPECT_EQ(nullptr, probe->GetTexture()) << "destroyed";
        stored = 0;
    }
}

TEST_F(ReflectionProbeTest, SettingTheSameValueAgainRequestsNothing)
{
    ReflectionProbe* probe = NewRealtimeProbe("Probe", kReflectionProbeRefreshEveryFrame, kReflectionProbeAllFacesAtOnce);
    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    probe->SetMode(kReflectionProbeModeRealtime);
    probe->SetRefreshMode(kReflectionProbeRefreshEveryFrame);
    probe->SetBakedTexture(0);
    EXPECT_TRUE(registry.GetImmediateSteps().empty());
    probe->SetBakedTexture(12345);
    EXPECT_EQ(1u, registry.GetImmediateSteps().size());
    // One immediate render per probe at most.
    probe->SetCustomBakedTexture(777);
    EXPECT_EQ(1u, registry.GetImmediateSteps().size());
}
} // namespace
