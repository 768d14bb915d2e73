// ProceduralMaterial over packages of the package writer: binding of package, image inputs and
// output textures, the Broken cases, rebuild requests and their pending count, instancing clones
// and their first rebuild, freezing, the animation step's rates, the BakeAndDiscard warning,
// adoption of processed requests, the texture-wide rebuild and the hooks the library installs.
#include "Runtime/ProceduralMaterial/Testing/ProceduralMaterialTestSupport.h"

#include "Runtime/Graphics/Texture.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <array>
#include <thread>
#include <cmath>

using namespace ProceduralMaterialTestSupport;

namespace
{
class ProceduralMaterialLifecycleTest : public ProceduralMaterialTest
{
protected:
    int32_t QueuedCommands(uint32_t kind) const
    {
        int32_t count = 0;
        for (const SubstanceCommand& command : GetSubstanceSystem()->GetInputQueue())
            count += command.kind == kind ? 1 : 0;
        return count;
    }
};

TEST_F(ProceduralMaterialLifecycleTest, BindingTakesThePackageTheImageInputsAndTheOutputTextures)
{
    SubstanceArchive* archive = MakeCheckerArchive();
    ProceduralTexture* diffuse = MakeTexture(10, 1, "Diffuse");
    ProceduralTexture* normal = MakeTexture(11, 2, "Normal");
    ProceduralTexture* pattern = MakeTexture(90, 0, "Pattern");
    SubstanceInput image = MakeInput("pattern", kSubstanceInternalImage, 8);
    image.value.texture.instanceID = pattern->GetInstanceID();
    SubstanceInput missing = MakeInput("missing", kSubstanceInternalImage, 8);
    missing.value.texture.instanceID = 123456;
    ProceduralMaterial* material =
        MakeMaterial(archive, {diffuse, normal}, {MakeInput("color1", 3), image, missing}, kProceduralManual);

    const ProceduralMaterialData& data = material->GetSubstanceData();
    EXPECT_FALSE(material->IsBroken());
    EXPECT_EQ(material->GetInstanceID(), data.m_OwnerID);
    EXPECT_EQ(archive->GetPackage(), data.GetPackageData());
    EXPECT_EQ(2, archive->GetPackage()->GetRefCount());
    ASSERT_EQ(2u, data.m_OutputRecords.size());
    EXPECT_EQ(diffuse->GetInstanceID(), data.m_OutputRecords[0].textureInstanceID);
    EXPECT_EQ(10u, data.m_OutputRecords[0].GetStableOutputUID());
    EXPECT_EQ(2, data.m_OutputRecords[1].Type);
    EXPECT_EQ(material, diffuse->GetOwner());
    EXPECT_EQ(material, normal->GetOwner());
    // One slot per image input, in input order; a texture that does not resolve is dropped.
    ASSERT_EQ(2u, data.m_TextureInputs.size());
    EXPECT_EQ(pattern->GetInstanceID(), data.m_TextureInputs[0].texture);
    EXPECT_EQ(0, data.m_TextureInputs[1].texture);
    EXPECT_EQ(0, data.m_Inputs[2].value.texture.instanceID);
    EXPECT_TRUE(data.HasFlag(kProceduralInputsDirty));
    // Manual: nothing is queued at load.
    EXPECT_EQ(0, material->m_PendingRebuilds);
    EXPECT_TRUE(GetSubstanceSystem()->GetInputQueue().empty());
}

TEST_F(ProceduralMaterialLifecycleTest, AlphaSourcesTakeTheStableUIDOfTheOutputOfTheirType)
{
    ProceduralTexture* diffuse = MakeTexture(10, 1, "Diffuse");
    ProceduralTexture* alpha = MakeTexture(12, 5, "Alpha");
    ProceduralTexture* none = MakeTexture(13, 6, "NoMatch");
    diffuse->GetDescription().AlphaSource = 5;
    none->GetDescription().AlphaSource = 9;
    ProceduralMaterial* material = MakeMaterial(MakeCheckerArchive(), {diffuse, alpha, none}, {});
    const ProceduralMaterialData& data = material->GetSubstanceData();
    EXPECT_EQ(12u, data.m_OutputRecords[0].GetAlphaSourceStableUID());
    EXPECT_EQ(0u, data.m_OutputRecords[2].GetAlphaSourceStableUID());
}

TEST_F(ProceduralMaterialLifecycleTest, BrokenMaterialsQueueNothingAndNeverReportProcessing)
{
    struct BrokenCase
    {
        const char* name;
        bool archive;
        int textures;  // 0 none, 1 one that resolves, 2 one that resolves then one that does not
        int32_t behavior;
        bool broken;
    };
    const BrokenCase cases[] = {
        {"no textures", true, 0, kProceduralGenerateAtLoad, true},
        {"no archive", false, 1, kProceduralGenerateAtLoad, true},
        {"no archive, BakeAndDiscard", false, 1, kProceduralBakeAndDiscard, false},
        {"a texture that does not resolve", true, 2, kProceduralGenerateAtLoad, true},
    };
    for (const BrokenCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<ProceduralTexture*> textures;
        if (test.textures >= 1)
            textures.push_back(MakeTexture(10));
        if (test.textures == 2)
            textures.push_back(nullptr);
        ProceduralMaterial* material =
            MakeMaterial(test.archive ? MakeCheckerArchive() : nullptr, textures, {MakeInput("color1", 3)}, test.behavior);
        EXPECT_EQ(test.broken, material->IsBroken());
        if (!test.broken)
        {
            EXPECT_EQ(nullptr, material->GetSubstanceData().GetPackageData());
            EXPECT_EQ(1u, material->GetSubstanceData().m_OutputRecords.size());
            continue;
        }
        const size_t queued = GetSubstanceSystem()->GetInputQueue().size();
        material->RebuildTextures();
        material->RebuildTexturesImmediately();
        EXPECT_FALSE(material->IsProcessing());
        EXPECT_EQ(queued, GetSubstanceSystem()->GetInputQueue().size());
        // Input changes are dropped too.
        material->SetProceduralFloat("color1", 0.5f);
        EXPECT_EQ(0.0f, material->GetProceduralFloat("color1"));
    }

    // A package reference naming an object that is no archive is dropped, not kept dangling.
    ProceduralTexture* notAnArchive = MakeTexture(10);
    ProceduralMaterial* misnamed = MakeMaterial(nullptr, {MakeTexture(10)}, {}, kProceduralGenerateAtLoad);
    misnamed->m_SubstancePackage.instanceID = notAnArchive->GetInstanceID();
    misnamed->AfterLoad(kAfterLoadCreatedByCode);
    EXPECT_TRUE(misnamed->IsBroken());
    EXPECT_EQ(0, misnamed->m_SubstancePackage.instanceID);
}

TEST_F(ProceduralMaterialLifecycleTest, AnUnresolvedTextureStopsBindingAtItsOutput)
{
    ProceduralTexture* first = MakeTexture(10);
    ProceduralTexture* third = MakeTexture(12);
    ProceduralMaterial* material = MakeMaterial(MakeCheckerArchive(), {first, nullptr, third}, {});
    ProceduralMaterialData& data = material->GetSubstanceData();
    // Bound again after the third record was filled: it keeps what it held.
    data.m_OutputRecords[2].Type = 77;
    material->BindPackageAndTextures();
    EXPECT_TRUE(material->IsBroken());
    EXPECT_EQ(first->GetInstanceID(), data.m_OutputRecords[0].textureInstanceID);
    EXPECT_EQ(0, data.m_OutputRecords[1].textureInstanceID);
    EXPECT_EQ(0, material->m_Textures[1].instanceID);
    EXPECT_EQ(77, data.m_OutputRecords[2].Type);
}

TEST_F(ProceduralMaterialLifecycleTest, GenerateAtLoadQueuesOneLoadAndTwoRebuildsCountOnce)
{
    ProceduralMaterial* material = MakeMaterial(MakeCheckerArchive(), {MakeTexture(10)}, {}, kProceduralGenerateAtLoad);
    EXPECT_EQ(1, material->m_PendingRebuilds);
    EXPECT_TRUE(material->IsProcessing());
    EXPECT_EQ(1, QueuedCommands(kSubstanceCommandLoad));
    material->RebuildTextures();
    material->RebuildTextures();
    EXPECT_EQ(1, material->m_PendingRebuilds);
    EXPECT_EQ(1, QueuedCommands(kSubstanceCommandLoad));
    // With a handle, rebuilds queue one generation and refresh its request.
    LinkMaterialForTest(*material);
    material->SetProceduralVector("color1", std::array<float, 4>{0.0f, 1.0f, 0.0f, 1.0f}.data());
    material->RebuildTextures();
    material->SetProceduralVector("color1", std::array<float, 4>{0.0f, 0.0f, 1.0f, 1.0f}.data());
    material->RebuildTextures();
    EXPECT_EQ(2, material->m_PendingRebuilds);
    EXPECT_EQ(1, QueuedCommands(kSubstanceCommandGenerate));
    // The wait pumps the updates until the thread has loaded, generated and uploaded: every
    // request counted is counted down again.
    GetSubstanceSystem()->WaitForAll(nullptr);
    EXPECT_FALSE(GetSubstanceSystem()->IsProcessing());
    EXPECT_EQ(0, material->m_PendingRebuilds);
    EXPECT_FALSE(material->IsBroken());
    material->RebuildTexturesImmediately();
    EXPECT_EQ(0, material->m_PendingRebuilds);
    EXPECT_FALSE(GetSubstanceSystem()->IsProcessing());
}

TEST_F(ProceduralMaterialLifecycleTest, AnInstanceCloneSharesThePackageAndTheTexturesUntilItsFirstRebuild)
{
    SubstanceArchive* archive = MakeCheckerArchive();
    ProceduralTexture* texture = MakeTexture(10, 0, "Diffuse");
    ProceduralMaterial* source = MakeMaterial(archive, {texture}, {MakeInput("color1", 3)}, kProceduralManual, 0xFF);
    source->m_Width = 6;
    source->m_AnimationUpdateRate = 17;
    source->GetSubstanceData().m_Hash.hashData.bytes[3] = 9;
    const int32_t owner = MakeTexture(99)->GetInstanceID();
    Material* instance = Material::GetInstantiatedMaterial(source, Object::FindByInstanceID(owner), true);
    ASSERT_NE(nullptr, instance);
    Track(instance);
    ASSERT_TRUE(instance->IsDerivedFrom(g_ProceduralMaterialClassRecord));
    ProceduralMaterial* clone = static_cast<ProceduralMaterial*>(instance);
    EXPECT_STREQ("Material (Instance)", clone->GetName());
    const ProceduralMaterialData& data = clone->GetSubstanceData();
    // The low byte: (0xFF & 0x57) | 0x88; the bits above come from the source.
    EXPECT_EQ(0xDFu, data.m_Flags & 0xFF);
    EXPECT_EQ(source->GetSubstanceData().m_Flags & ~0xFFu, data.m_Flags & ~0xFFu);
    EXPECT_EQ(6, clone->m_Width);
    EXPECT_EQ(17, clone->m_AnimationUpdateRate);
    EXPECT_EQ(9, data.m_Hash.hashData.bytes[3]);
    EXPECT_EQ(1u, data.m_Inputs.size());
    EXPECT_EQ(archive->GetPackage(), data.GetPackageData());
    EXPECT_EQ(3, archive->GetPackage()->GetRefCount());
    EXPECT_EQ(texture->GetInstanceID(), clone->m_Textures[0].instanceID);
    EXPECT_EQ(nullptr, clone->GetSubstanceHandle());

    // The first rebuild gives the clone its own textures and queues its first load.
    const size_t queued = GetSubstanceSystem()->GetInputQueue().size();
    clone->GetSubstanceData().SetFlag(kProceduralBroken, false);
    clone->RebuildTextures();
    EXPECT_FALSE(clone->GetSubstanceData().HasFlag(kProceduralTexturesShared));
    const int32_t copy = clone->m_Textures[0].instanceID;
    EXPECT_NE(texture->GetInstanceID(), copy);
    Track(Object::FindByInstanceID(copy));
    ProceduralTexture* copied = static_cast<ProceduralTexture*>(Object::FindByInstanceID(copy));
    ASSERT_NE(nullptr, copied);
    EXPECT_STREQ("Diffuse (Clone)", copied->GetName());
    EXPECT_EQ(clone, copied->GetOwner());
    EXPECT_EQ(10u, copied->GetDescription().GetStableOutputUID());
    EXPECT_EQ(copy, clone->GetSubstanceData().m_OutputRecords[0].textureInstanceID);
    EXPECT_TRUE(clone->GetSubstanceData().HasFlag(kProceduralGenerateWhileManual));
    EXPECT_EQ(queued + 1, GetSubstanceSystem()->GetInputQueue().size());
    EXPECT_EQ(1, clone->m_PendingRebuilds);
}

TEST_F(ProceduralMaterialLifecycleTest, AFrozenSourceClonesItsFieldsOnly)
{
    ProceduralMaterial* source = MakeMaterial(MakeCheckerArchive(), {MakeTexture(10)}, {}, kProceduralManual);
    source->FreezeAndReleaseSourceData();
    ProceduralMaterial* clone = source->Clone();
    ASSERT_NE(nullptr, clone);
    Track(clone);
    EXPECT_FALSE(clone->IsBroken());
    EXPECT_TRUE(clone->IsFrozen());
    EXPECT_TRUE(clone->GetSubstanceData().m_OutputRecords.empty());
    EXPECT_EQ(source->m_Textures[0].instanceID, clone->m_Textures[0].instanceID);
}

TEST_F(ProceduralMaterialLifecycleTest, FreezingReleasesTheSourceDataOnceAndKeepsTheTextures)
{
    SubstanceArchive* archive = MakeCheckerArchive();
    ProceduralTexture* texture = MakeTexture(10);
    ProceduralTexture* pattern = MakeTexture(90);
    SubstanceInput image = MakeInput("pattern", kSubstanceInternalImage, 8);
    image.value.texture.instanceID = pattern->GetInstanceID();
    ProceduralMaterial* material = MakeMaterial(archive, {texture}, {image}, kProceduralManual);
    LinkMaterialForTest(*material);
    ProceduralMaterialData& data = material->GetSubstanceData();
    data.m_TextureInputs[0].image = nullptr;
    material->FreezeAndReleaseSourceData();
    EXPECT_TRUE(material->IsFrozen());
    EXPECT_EQ(nullptr, material->GetSubstanceHandle());
    EXPECT_EQ(nullptr, data.GetPackageData());
    EXPECT_EQ(1, archive->GetPackage()->GetRefCount());
    EXPECT_EQ(0, material->m_SubstancePackage.instanceID);
    EXPECT_EQ(0, data.m_Inputs[0].value.texture.instanceID);
    EXPECT_EQ(texture->GetInstanceID(), material->m_Textures[0].instanceID);
    const uint32_t flags = data.m_Flags;
    material->FreezeAndReleaseSourceData();
    EXPECT_EQ(flags, data.m_Flags);
}

TEST_F(ProceduralMaterialLifecycleTest, TheTimeInputTicksAtTheRateAndWhenTimeGoesBack)
{
    ProceduralMaterial* material = MakeMaterial(MakeCheckerArchive(), {MakeTexture(10)}, {MakeInput("$time", 0)},
                                                kProceduralGenerateAtLoad, kProceduralAnimated);
    ASSERT_EQ(1u, GetSubstanceSystem()->GetAnimatedMaterials().size());
    LinkMaterialForTest(*material);
    material->m_PendingRebuilds = 0;
    material->m_LastTimeInput = 10.0f;
    struct Tick
    {
        float time;
        bool writes;
    };
    const Tick ticks[] = {{10.03f, false}, {10.05f, true}, {9.0f, true}, {9.02f, false}};
    int32_t expectedPending = 0;
    float expectedTime = 0.0f;
    for (const Tick& tick : ticks)
    {
        SCOPED_TRACE(tick.time);
        material->TickTimeInput(tick.time);
        if (tick.writes)
        {
            expectedTime = tick.time;
            ++expectedPending;
        }
        EXPECT_EQ(expectedTime, material->GetProceduralFloat("$time"));
        // Rebuilds merge into the one queued generation, counted once each.
        EXPECT_EQ(expectedTime == 0.0f ? 0 : 1, QueuedCommands(kSubstanceCommandGenerate));
        EXPECT_EQ(std::min(expectedPending, 1), material->m_PendingRebuilds > 0 ? 1 : 0);
    }
    EXPECT_EQ(9.0f, material->m_LastTimeInput);
    // A rate of 0 or below stops the ticks.
    material->m_AnimationUpdateRate = 0;
    material->TickTimeInput(50.0f);
    EXPECT_EQ(9.0f, material->GetProceduralFloat("$time"));
}

TEST_F(ProceduralMaterialLifecycleTest, BakeAndDiscardWarnsInsteadOfSettingInputsOrTicking)
{
    ProceduralMaterial* material = MakeMaterial(MakeCheckerArchive(), {MakeTexture(10)},
                                                {MakeInput("amount", 0), MakeInput("$time", 0)},
                                                kProceduralBakeAndDiscard, kProceduralAnimated, "Baked");
    const char* const kWarning = "ProceduralMaterial Baked is in 'BakeAndDiscard' mode and its inputs cannot be set.";
    LogCapture log;
    material->SetProceduralFloat("amount", 0.5f);
    const float vector[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    material->SetProceduralVector("amount", vector);
    material->SetProceduralEnum("amount", 0);
    material->TickTimeInput(5.0f);
    EXPECT_EQ(4, log.Count(kWarning));
    for (const CapturedLogEntry& entry : log.Entries())
    {
        EXPECT_EQ(uint32_t(kLogModeWarning), entry.mode);
        EXPECT_EQ(material->GetInstanceID(), entry.instanceID);
    }
    EXPECT_EQ(0.0f, material->GetProceduralFloat("amount"));
    EXPECT_EQ(0.0f, material->GetProceduralFloat("$time"));
    // Rebuilds are ignored while playing.
    material->RebuildTextures();
    EXPECT_EQ(0, material->m_PendingRebuilds);
    EXPECT_FALSE(material->ReportBakeAndDiscard());
}

TEST_F(ProceduralMaterialLifecycleTest, AFrozenAnimatedMaterialReportsInsteadOfQueueing)
{
    ProceduralMaterial* material = MakeMaterial(MakeCheckerArchive(), {MakeTexture(10)}, {MakeInput("$time", 0)},
                                                kProceduralManual, kProceduralAnimated, "Ice");
    material->FreezeAndReleaseSourceData();
    LogCapture log;
    material->TickTimeInput(3.0f);
    EXPECT_EQ(1, log.Count("ProceduralMaterial Ice has been frozen with FreezeAndReleaseSourceData() and QueueSubstance() "
                           "cannot be used anymore."));
    EXPECT_EQ(0, material->m_PendingRebuilds);
    EXPECT_TRUE(GetSubstanceSystem()->GetInputQueue().empty());
}

TEST_F(ProceduralMaterialLifecycleTest, AdoptingAProcessedRequestKeepsTheValuesScriptsSetMeanwhile)
{
    ProceduralMaterial* material =
        MakeMaterial(MakeCheckerArchive(), {MakeTexture(10)}, {MakeInput("a", 0), MakeInput("b", 0)}, kProceduralManual);
    ProceduralMaterialData snapshot;
    ProceduralMaterialData::CopyFromMaterial(snapshot, *material);
    snapshot.m_Inputs[0].flags = 0;
    snapshot.m_Inputs[0].value.scalar[0] = 8.0f;
    snapshot.m_Flags |= kProceduralCacheWritten;
    material->SetProceduralFloat("a", 0.25f);
    material->AdoptGeneratedData(snapshot);
    const ProceduralMaterialData& data = material->GetSubstanceData();
    EXPECT_EQ(0.25f, material->GetProceduralFloat("a"));
    EXPECT_EQ(0u, data.m_Inputs[0].flags);
    EXPECT_TRUE(data.HasFlag(kProceduralCacheWritten));
}

TEST_F(ProceduralMaterialLifecycleTest, DestructionDropsThePackageAndTheAnimatedEntry)
{
    SubstanceArchive* archive = MakeCheckerArchive();
    ProceduralMaterial* material = MakeMaterial(archive, {MakeTexture(10)}, {}, kProceduralManual, kProceduralAnimated);
    EXPECT_EQ(1u, GetSubstanceSystem()->GetAnimatedMaterials().size());
    EXPECT_EQ(2, archive->GetPackage()->GetRefCount());
    DestroyObjectNow(material);
    EXPECT_EQ(1, archive->GetPackage()->GetRefCount());
    EXPECT_TRUE(GetSubstanceSystem()->GetAnimatedMaterials().empty());
}

TEST_F(ProceduralMaterialLifecycleTest, TheTextureWideReloadRebuildsEveryMaterialThroughTheInstalledHook)
{
    SubstanceInput color = MakeInput("color1", 3);
    color.internalIdentifier = 3;
    ProceduralTexture* texture = MakeTexture(10);
    ProceduralMaterial* material = MakeMaterial(MakeCheckerArchive(), {texture}, {color}, kProceduralManual);
    LinkMaterialForTest(*material);
    material->GetSubstanceData().SetAllInputsDirty(false);
    ASSERT_NE(nullptr, GetTextureReloadHooks().reloadProceduralTextures);
    // Resetting textures that hold neither baked nor generated pixels rebuilds nothing.
    GetTextureReloadHooks().reloadProceduralTextures(true, true);
    const ProceduralMaterialData& data = material->GetSubstanceData();
    EXPECT_TRUE(data.HasFlag(kProceduralRebuilt));
    EXPECT_EQ(0, material->m_PendingRebuilds);
    EXPECT_EQ(kUploadStatePlaceholder, texture->GetUploadState());
    // A plain reload regenerates every input, and returns with the texture uploaded.
    GetTextureReloadHooks().reloadProceduralTextures(false, true);
    EXPECT_EQ(0, material->m_PendingRebuilds);
    EXPECT_FALSE(GetSubstanceSystem()->IsProcessing());
    EXPECT_EQ(kUploadStateGenerated, texture->GetUploadState());
    EXPECT_TRUE(texture->IsGenerated());
}

TEST_F(ProceduralMaterialLifecycleTest, TheLoadingCodeWaitsUntilTheGenerationThreadHasNoWorkLeft)
{
    ProceduralMaterial* material = MakeMaterial(MakeCheckerArchive(), {MakeTexture(10)}, {}, kProceduralGenerateAtLoad);
    const PreloadManagerHooks& hooks = GetPreloadManagerHooks();
    ASSERT_NE(nullptr, hooks.proceduralMaterialsPending);
    ASSERT_NE(nullptr, hooks.updateProceduralMaterials);
    EXPECT_TRUE(GetSubstanceSystem()->IsGenerationThreadRunning());
    EXPECT_TRUE(hooks.proceduralMaterialsPending());
    // What the loading code does: pump while pending.
    testwait::Until([&] {
        if (!hooks.proceduralMaterialsPending())
            return true;
        hooks.updateProceduralMaterials(false);
        return false;
    });
    EXPECT_EQ(0, material->m_PendingRebuilds);
    EXPECT_EQ(GetSubstanceSystem(), GetSubstanceSystemAlt());
}

TEST_F(ProceduralMaterialLifecycleTest, TheLoadingThreadsNoticeLeavesTheUpdateToTheMainThread)
{
    ProceduralTexture* texture = MakeTexture(10);
    ProceduralMaterial* material = MakeMaterial(MakeCheckerArchive(), {texture}, {}, kProceduralGenerateAtLoad);
    const PreloadManagerHooks& hooks = GetPreloadManagerHooks();
    // Load operations starting on the loading thread notify the system, two hundred times over:
    // nothing is handed over, integrated or uploaded there.
    std::thread loading([&] {
        for (int i = 0; i < 200 && hooks.proceduralMaterialsPending(); ++i)
            hooks.updateProceduralMaterials(false);
    });
    loading.join();
    EXPECT_EQ(1, material->m_PendingRebuilds);
    EXPECT_EQ(kUploadStatePlaceholder, texture->GetUploadState());
    // The main thread's integration steps do it.
    testwait::Until([&] {
        if (!hooks.proceduralMaterialsPending())
            return true;
        hooks.updateProceduralMaterials(false);
        return false;
    });
    EXPECT_EQ(0, material->m_PendingRebuilds);
    EXPECT_EQ(kUploadStateGenerated, texture->GetUploadState());
}
} // namespace
