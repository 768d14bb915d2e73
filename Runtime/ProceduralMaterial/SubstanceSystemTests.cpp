// The Substance system with its generation thread: first loads linked, generated and uploaded;
// requests discarded between StopRebuilds and its re-enable command; the integration limit per
// update and the fence after the last upload; outputs of destroyed materials; the storage rule of
// executed command arrays; the linking of batches (shared handles, renamed UIDs, recovered input
// UIDs, constant inputs, lone clones, failures); the generated upload's format table and checks.
#include "Runtime/ProceduralMaterial/Testing/ProceduralMaterialTestSupport.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/ProceduralMaterial/SubstanceLinking.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <new>

using namespace ProceduralMaterialTestSupport;

namespace
{
class SubstanceSystemTest : public ProceduralMaterialTest
{
protected:
    SubstanceSystem& System() { return *GetSubstanceSystem(); }

    // A manual material linked by hand, with the checker's colour inputs.
    ProceduralMaterial* MakeLinked(SubstanceArchive* archive, ProceduralTexture* texture, uint32_t flags = 0)
    {
        ProceduralMaterial* material = MakeMaterial(archive, {texture}, ColourInputs(), kProceduralManual, flags);
        LinkMaterialForTest(*material);
        return material;
    }
    static std::vector<SubstanceInput> ColourInputs(float green = 1.0f)
    {
        // Dirty: a fresh kit handle holds the graph's defaults until the values are pushed.
        SubstanceInput color1 = MakeInput("color1", 3, 1, kSubstanceInputDirty);
        color1.internalIdentifier = 3;
        color1.value = ValueOf(0.0f, green, 0.0f, 1.0f);
        color1.alteredTexturesUID.insert(10);
        SubstanceInput color2 = MakeInput("color2", 3, 1, kSubstanceInputDirty);
        color2.internalIdentifier = 4;
        color2.value = ValueOf(0.0f, 0.0f, 1.0f, 1.0f);
        color2.alteredTexturesUID.insert(10);
        return {color1, color2};
    }
    // Until the thread has executed what it was handed; Update is not called.
    void WaitForIdleThread()
    {
        testwait::Until([&] { return !(System().IsThreadBusy()); });
    }
    // A heap request as the loads queue them (the batch owns them).
    ProceduralMaterialData* MakeRequest(ProceduralMaterial& material)
    {
        void* memory = NewWithLabel(sizeof(ProceduralMaterialData), kMemSubstance, 16, __FILE__, __LINE__);
        ProceduralMaterialData* request = new (memory) ProceduralMaterialData();
        ProceduralMaterialData::CopyFromMaterial(*request, material);
        m_Requests.push_back(request);
        return request;
    }
    void TearDown() override
    {
        for (ProceduralMaterialData* request : m_Requests)
        {
            request->~ProceduralMaterialData();
            FreeWithLabel(request, kMemSubstance);
        }
        m_Requests.clear();
        ProceduralMaterialTest::TearDown();
    }
    void Pack(const std::vector<ProceduralMaterialData*>& requests)
    {
        dynamic_array<ProceduralMaterialData*> batch(kMemTempAlloc);
        batch.assign(requests.begin(), requests.end());
        PackSubstances(System(), batch);
    }

    std::vector<ProceduralMaterialData*> m_Requests;
};

TEST_F(SubstanceSystemTest, AFirstLoadIsLinkedGeneratedAndUploadedOnTheGenerationThread)
{
    ProceduralTexture* texture = MakeTexture(10);
    ProceduralMaterial* material =
        MakeMaterial(MakeCheckerArchive(), {texture}, ColourInputs(), kProceduralGenerateAtLoad, kProceduralReadable);
    ASSERT_TRUE(System().IsGenerationThreadRunning());
    EXPECT_STREQ("ZanthSubstanceThread", System().GetThread().GetName());
    EXPECT_EQ(1, material->m_PendingRebuilds);
    LogCapture log;
    System().WaitForAll(nullptr);
    EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
    EXPECT_FALSE(System().IsProcessing());
    EXPECT_EQ(0, System().GetFencesOutstanding());
    EXPECT_EQ(0, material->m_PendingRebuilds);
    const ProceduralMaterialData& data = material->GetSubstanceData();
    ASSERT_NE(nullptr, data.GetHandle());
    EXPECT_FALSE(data.HasFlag(kProceduralBroken));
    EXPECT_FALSE(data.HasFlag(kProceduralLinkPending));
    EXPECT_EQ(0, data.GetHandle()->pendingLinks);
    EXPECT_EQ(kUploadStateGenerated, texture->GetUploadState());
    EXPECT_TRUE(texture->IsGenerated());
    EXPECT_EQ((TextureParameters{32, 32, 6, 4}), texture->m_TextureParameters);
    // The readable copy: first level only, the checker's squares of 8 in color1 and color2; the
    // alpha source is grayscale by default, so alpha takes the output's own red.
    ASSERT_EQ(32u * 32u * 4u, texture->m_BakedData.size());
    for (int y = 0; y < 32; y += 7)
        for (int x = 0; x < 32; x += 5)
        {
            const bool first = ((x / 8) + (y / 8)) % 2 == 0;
            const uint8_t expected[4] = {0, uint8_t(first ? 255 : 0), uint8_t(first ? 0 : 255), 0};
            const uint8_t* p = texture->m_BakedData.data() + (y * 32 + x) * 4;
            EXPECT_EQ(0, memcmp(expected, p, 4)) << x << ", " << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " " << int(p[3]);
        }
}

TEST_F(SubstanceSystemTest, ABrokenPackageComesBackWithoutAGenerationAndItsCountTakenBack)
{
    ProceduralMaterial* material =
        MakeMaterial(MakeArchive({1, 2, 3, 4, 5, 6, 7, 8}), {MakeTexture(10)}, {}, kProceduralGenerateAtLoad);
    EXPECT_EQ(1, material->m_PendingRebuilds);
    LogCapture log;
    System().WaitForAll(nullptr);
    EXPECT_TRUE(material->IsBroken());
    EXPECT_EQ(0, material->m_PendingRebuilds);
    EXPECT_EQ(nullptr, material->GetSubstanceData().GetHandle());
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", log.Entries()[0].message);
    // The material's own wait returns too.
    System().WaitForMaterial(*material);
}

TEST_F(SubstanceSystemTest, StopRebuildsDiscardsTheRequestsBeforeItAndComputesTheOnesAfter)
{
    SubstanceArchive* archive = MakeCheckerArchive();
    ProceduralTexture* before = MakeTexture(10);
    ProceduralTexture* after = MakeTexture(10);
    ProceduralMaterial* first = MakeLinked(archive, before);
    ProceduralMaterial* second = MakeLinked(archive, after);
    first->RebuildTextures();
    System().StopRebuilds();
    EXPECT_FALSE(System().IsGenerationEnabled());
    second->RebuildTextures();
    System().WaitForAll(nullptr);
    EXPECT_TRUE(System().IsGenerationEnabled());
    EXPECT_EQ(0, first->m_PendingRebuilds);
    EXPECT_EQ(0, second->m_PendingRebuilds);
    EXPECT_EQ(kUploadStatePlaceholder, before->GetUploadState());
    EXPECT_EQ(kUploadStateGenerated, after->GetUploadState());
}

TEST_F(SubstanceSystemTest, OneUpdateIntegratesFortyMaterialsAndFencesOnlyAfterTheLast)
{
    SubstanceArchive* archive = MakeCheckerArchive();
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < 41; ++i)
        materials.push_back(MakeLinked(archive, MakeTexture(10)));
    for (ProceduralMaterial* material : materials)
        material->RebuildTextures();
    System().Update(true);
    WaitForIdleThread();
    System().Update(true);
    // Integrated in ascending instance id: the largest waits.
    ProceduralMaterial* last = materials[0];
    for (ProceduralMaterial* material : materials)
        last = material->GetInstanceID() > last->GetInstanceID() ? material : last;
    ASSERT_EQ(1u, System().GetWaitingOutputs().size());
    EXPECT_EQ(last->GetInstanceID(), System().GetWaitingOutputs()[0].materialID);
    EXPECT_EQ(1, System().GetWaitingRecordCount());
    EXPECT_EQ(0, System().GetFencesOutstanding());
    for (ProceduralMaterial* material : materials)
        EXPECT_EQ(material == last ? 1 : 0, material->m_PendingRebuilds);
    System().Update(true);
    EXPECT_TRUE(System().GetWaitingOutputs().empty());
    EXPECT_EQ(0, last->m_PendingRebuilds);
    EXPECT_TRUE(System().IsProcessing());
    System().WaitForAll(nullptr);
    EXPECT_EQ(0, System().GetFencesOutstanding());
}

TEST_F(SubstanceSystemTest, AMaterialDestroyedBeforeItsUploadLosesItsWaitingOutputs)
{
    ProceduralTexture* texture = MakeTexture(10);
    ProceduralMaterial* material = MakeLinked(MakeCheckerArchive(), texture);
    material->RebuildTextures();
    System().Update(true);
    WaitForIdleThread();
    DestroyObjectNow(material);
    System().Update(true);
    EXPECT_TRUE(System().GetWaitingOutputs().empty());
    EXPECT_EQ(0, System().GetWaitingRecordCount());
    EXPECT_EQ(kUploadStatePlaceholder, texture->GetUploadState());
    System().WaitForAll(nullptr);
    EXPECT_FALSE(System().IsProcessing());
}

TEST_F(SubstanceSystemTest, ManyRebuildsOfEightMaterialsEndWithEveryCountAtZero)
{
    SubstanceArchive* archive = MakeCheckerArchive();
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < 8; ++i)
        materials.push_back(MakeLinked(archive, MakeTexture(10)));
    for (int round = 0; round < 125; ++round)
    {
        for (ProceduralMaterial* material : materials)
        {
            const float value[4] = {0.0f, float(round % 2), 0.0f, 1.0f};
            material->SetProceduralVector("color1", value);
            material->RebuildTextures();
        }
        System().Update(round % 3 == 0);
    }
    System().WaitForAll(nullptr);
    for (ProceduralMaterial* material : materials)
        EXPECT_EQ(0, material->m_PendingRebuilds);
    EXPECT_FALSE(System().IsProcessing());
    EXPECT_EQ(0, System().GetPendingCommandCount());
}

TEST_F(SubstanceSystemTest, WaitForAllReportsCompleteProgressWhenNothingWasPending)
{
    float output = -1.0f;
    SubstanceProgress progress{&output, 1.0f, 0.0f, 0.0f};
    MakeLinked(MakeCheckerArchive(), MakeTexture(10))->RebuildTextures();
    System().WaitForAll(&progress);
    EXPECT_EQ(1.0f, output);
    EXPECT_EQ(0.0f, progress.total);
}

TEST_F(SubstanceSystemTest, ExecutedCommandArraysKeepOnlyStorageOfAtMost1024Bytes)
{
    const size_t kept = 1024 / sizeof(SubstanceCommand);
    for (const size_t count : {kept, kept + 1})
    {
        dynamic_array<SubstanceCommand> commands(kMemDynamicArray);
        for (size_t i = 0; i < count; ++i)
            commands.push_back(SubstanceCommand{kSubstanceCommandNothing, {}});
        System().ExecuteCommands(commands);
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(count == kept, commands.capacity() != 0) << count;
    }
}

// ---- linking ----

TEST_F(SubstanceSystemTest, OneBatchSharesOneHandleAndASecondPushOfOnePrototypeRenamesItsUIDs)
{
    SubstanceArchive* archive = MakeCheckerArchive();
    ProceduralMaterial* a = MakeMaterial(archive, {MakeTexture(10)}, ColourInputs());
    ProceduralMaterial* b = MakeMaterial(archive, {MakeTexture(10)}, ColourInputs());
    ProceduralMaterialData* first = MakeRequest(*a);
    ProceduralMaterialData* second = MakeRequest(*b);
    LogCapture log;
    Pack({first, second});
    EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
    ASSERT_NE(nullptr, first->GetHandle());
    EXPECT_EQ(first->GetHandle(), second->GetHandle());
    EXPECT_EQ(2, first->GetHandle()->pendingLinks);
    EXPECT_TRUE(first->HasFlag(kProceduralLinkPending) && second->HasFlag(kProceduralLinkPending));
    // Same stable UIDs, different engine UIDs, different input indices.
    EXPECT_EQ(10u, first->m_OutputRecords[0].GetStableOutputUID());
    EXPECT_EQ(10u, second->m_OutputRecords[0].GetStableOutputUID());
    EXPECT_NE(first->m_OutputRecords[0].GetEngineOutputUID(), second->m_OutputRecords[0].GetEngineOutputUID());
    EXPECT_NE(first->m_Inputs[0].internalIndex, second->m_Inputs[0].internalIndex);
    EXPECT_NE(0xFFFFFFFFu, second->m_Inputs[1].internalIndex);
    // The push state is gone again.
    EXPECT_FALSE(archive->GetPackage()->m_IsPushedToLinker);
    EXPECT_TRUE(archive->GetPackage()->m_PushedPrototypeNames.empty());
}

TEST_F(SubstanceSystemTest, BrokenAndBakeAndDiscardRequestsAreSkippedAndCreateNoHandle)
{
    SubstanceArchive* archive = MakeCheckerArchive();
    ProceduralMaterialData* broken = MakeRequest(*MakeMaterial(archive, {MakeTexture(10)}, ColourInputs()));
    broken->SetFlag(kProceduralBroken, true);
    ProceduralMaterialData* baked = MakeRequest(*MakeMaterial(archive, {MakeTexture(10)}, ColourInputs()));
    baked->m_LoadingBehavior = kProceduralBakeAndDiscard;
    LogCapture log;
    Pack({broken, baked});
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(nullptr, broken->GetHandle());
    EXPECT_EQ(nullptr, baked->GetHandle());
    EXPECT_FALSE(baked->HasFlag(kProceduralBroken));
    EXPECT_EQ(10u, baked->m_OutputRecords[0].GetEngineOutputUID());
}

TEST_F(SubstanceSystemTest, InputsStoredWithoutUIDsRecoverThemAndConstantInputsLeaveTheHandle)
{
    SubstanceArchive* archive = MakeCheckerArchive();
    std::vector<SubstanceInput> inputs = ColourInputs();
    SubstanceInput seed = MakeInput("$randomseed", 4);
    seed.internalIdentifier = 2;
    seed.value = ValueOf(7.9f);
    inputs.push_back(seed);
    ProceduralMaterialData* request =
        MakeRequest(*MakeMaterial(archive, {MakeTexture(10)}, inputs, kProceduralManual, kProceduralRelinkOnSizeOrSeed));
    // Stored without UIDs: the kit indices of a link of the package alone give them back.
    const uint32_t storedIndices[3] = {2, 3, 1};
    for (int i = 0; i < 3; ++i)
    {
        request->m_Inputs[i].internalIdentifier = 0;
        request->m_Inputs[i].internalIndex = storedIndices[i];
    }
    LogCapture log;
    Pack({request});
    EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
    ASSERT_NE(nullptr, request->GetHandle());
    EXPECT_EQ(3u, request->m_Inputs[0].internalIdentifier);
    EXPECT_EQ(4u, request->m_Inputs[1].internalIdentifier);
    EXPECT_EQ(2u, request->m_Inputs[2].internalIdentifier);
    EXPECT_NE(0xFFFFFFFFu, request->m_Inputs[0].internalIndex);
    // The seed is fixed in the program: no index, and the request still links.
    EXPECT_EQ(0xFFFFFFFFu, request->m_Inputs[2].internalIndex);
    EXPECT_FALSE(request->HasFlag(kProceduralBroken));
}

TEST_F(SubstanceSystemTest, ALoneCloneSavesItsProgramOnceAndLaterClonesLinkNothing)
{
    SubstanceArchive* archive = MakeCheckerArchive();
    SubstancePackageData* package = archive->GetPackage();
    ProceduralMaterial* material = MakeMaterial(archive, {MakeTexture(10)}, ColourInputs(), kProceduralManual, kProceduralIsClone);
    ProceduralMaterialData* first = MakeRequest(*material);
    Pack({first});
    ASSERT_NE(nullptr, first->GetHandle());
    ASSERT_TRUE(package->HasLinkedData("checker"));
    EXPECT_EQ(1, first->GetHandle()->borrowed);
    EXPECT_EQ(package->GetLinkedData("checker"), first->GetHandle()->linkedData);
    ProceduralMaterialData* second = MakeRequest(*material);
    Pack({second});
    ASSERT_NE(nullptr, second->GetHandle());
    EXPECT_NE(first->GetHandle(), second->GetHandle());
    EXPECT_EQ(package->GetLinkedData("checker"), second->GetHandle()->linkedData);
    // The records go; the package keeps its stored program.
    first->ReleaseHandle();
    second->ReleaseHandle();
    EXPECT_TRUE(package->HasLinkedData("checker"));
}

TEST_F(SubstanceSystemTest, ShuffleOutputsBuildsTheChannelLayoutsTheTexturesNeed)
{
    EXPECT_EQ(1u, RecombinedOutputFormat(10));
    EXPECT_EQ(0u, RecombinedOutputFormat(11));
    EXPECT_EQ(17u, RecombinedOutputFormat(12));
    EXPECT_EQ(7u, RecombinedOutputFormat(33));
    EXPECT_EQ(11u, RecombinedOutputFormat(34));
    EXPECT_EQ(0u, RecombinedOutputFormat(4));
    // An alpha-sourced record spreads the alpha source's inputs to itself.
    ProceduralMaterialData* request = MakeRequest(*MakeMaterial(MakeCheckerArchive(), {MakeTexture(10)}, ColourInputs()));
    ProceduralOutputRecord& record = request->m_OutputRecords[0];
    record.AlphaSource = 1;
    record.m_AlphaSourceUID = (uint64_t(10) << 32) | 10;
    record.m_SubstanceTextureUID = (uint64_t(10) << 32) | 10;
    request->m_Inputs[0].alteredTexturesUID.clear();
    request->m_Inputs[0].alteredTexturesUID.insert(10);
    Pack({request});
    ASSERT_NE(nullptr, request->GetHandle());
    EXPECT_EQ(10u, request->m_OutputRecords[0].m_ShuffleSourceUID);
    EXPECT_NE(10u, request->m_OutputRecords[0].GetEngineOutputUID());
}

// ---- generated uploads ----

TEST(SubstanceBudgetTest, TheCoreBytesFollowTheProcessorUsageAndTheLevelsTheirBudgets)
{
    // On a 16-core answer: usage 1 core 0 only, usage 2 the first eight, usage 3 (and others) all.
    struct UsageCase
    {
        int32_t usage;
        int32_t processors;
        int usable;
    };
    const UsageCase usages[] = {{1, 16, 1}, {2, 16, 8}, {3, 16, 32}, {0, 16, 32}, {2, 1, 1}, {2, 3, 1}};
    for (const UsageCase& row : usages)
    {
        const ProceduralKit::SubstanceEngineResources resources = MakeSubstanceEngineResources(row.usage, row.processors, 77);
        for (int core = 0; core < 32; ++core)
            EXPECT_EQ(core < row.usable ? 9 : 1, int(resources.cores[core])) << row.usage << " " << row.processors << " " << core;
        EXPECT_EQ(77u, resources.memoryBudget);
    }
    const std::pair<int32_t, uint32_t> budgets[] = {{0, 134217728u}, {1, 268435456u}, {2, 536870912u},
                                                   {3, 0u},          {4, 1u},          {-1, 1u}};
    for (const auto& [level, bytes] : budgets)
        EXPECT_EQ(bytes, CacheSizeToMemoryBudget(level)) << level;
}

TEST_F(SubstanceSystemTest, GeneratedUploadsMapTheirPixelFormatsAndRefuseImpossibleDescriptors)
{
    struct Case
    {
        uint8_t pixelFormat;
        int32_t textureFormat;
        bool message;
    };
    const Case cases[] = {{0, 4, false}, {1, 10, false}, {17, 12, false}, {3, 4, true}};
    std::vector<uint8_t> pixels(64 * 64 * 4 * 2, 0x7F);
    for (const Case& row : cases)
    {
        ProceduralTexture* texture = MakeTexture(10);
        ProceduralKit::SubstanceOutputTexture output{pixels.data(), 64, 64, row.pixelFormat, 0, 0};
        LogCapture log;
        EXPECT_TRUE(texture->UploadSubstanceTexture(output));
        EXPECT_EQ(7, output.mipCount);
        EXPECT_EQ((TextureParameters{64, 64, 7, row.textureFormat}), texture->m_TextureParameters);
        EXPECT_EQ(kUploadStateGenerated, texture->GetUploadState());
        ASSERT_EQ(row.message ? 1u : 0u, log.Entries().size()) << int(row.pixelFormat);
        if (row.message)
        {
            EXPECT_EQ("Substance output format 3 is not supposed to be generated by the Substance engine",
                      log.Entries()[0].message);
        }
    }
    ProceduralTexture* texture = MakeTexture(10);
    ProceduralKit::SubstanceOutputTexture empty{pixels.data(), 0, 64, 0, 0, 1};
    EXPECT_FALSE(texture->UploadSubstanceTexture(empty));
    ProceduralKit::SubstanceOutputTexture tooManyMips{pixels.data(), 64, 64, 0, 0, 8};
    EXPECT_FALSE(texture->UploadSubstanceTexture(tooManyMips));
    EXPECT_EQ(kUploadStatePlaceholder, texture->GetUploadState());
}
TEST_F(SubstanceSystemTest, ReadableCopiesAreReadOnlyIntoTargetsThatHoldTheWholeLevel)
{
    ProceduralTexture* texture = MakeTexture(10);
    ProceduralMaterial* material = MakeMaterial(MakeCheckerArchive(), {texture}, {}, kProceduralManual, kProceduralReadable);
    material->SetName("Sub");
    texture->SetOwner(material);
    texture->GetDescription().Format = 1;
    texture->m_BakedParameters = TextureParameters{4, 4, 1, 4};
    texture->m_BakedData.resize_uninitialized(64);
    for (size_t i = 0; i < 64; ++i)
        texture->m_BakedData[i] = uint8_t(i);
    std::vector<uint8_t> pixels(64, 0);
    EXPECT_TRUE(texture->GetPixels32(pixels.data(), 16));
    EXPECT_EQ(0, memcmp(pixels.data(), texture->m_BakedData.data(), 64));
    // A target of fewer pixels than the level, or a copy shorter than its parameters: refused.
    EXPECT_FALSE(texture->GetPixels32(pixels.data(), 15));
    texture->m_BakedData.resize_uninitialized(60);
    EXPECT_FALSE(texture->GetPixels32(pixels.data(), 16));
    texture->m_BakedData.resize_uninitialized(64);
    {
        LogCapture log;
        PixelImage small(2, 2, TextureFormat(4));
        EXPECT_FALSE(texture->ExtractImage(small, 0, false, 0));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Texture data not accessible.", log.Entries()[0].message);
    }
    PixelImage other(4, 4, TextureFormat(5));
    EXPECT_TRUE(texture->ExtractImage(other, 0, false, 0));
    // ARGB: the first pixel's bytes 0, 1, 2, 3 as alpha 3 first.
    EXPECT_EQ(3, other.GetPixels()[0]);
    EXPECT_EQ(0, other.GetPixels()[1]);
    // The warnings of a texture that is not RAW and of a material that is not readable.
    struct Case
    {
        int32_t format;
        uint32_t flags;
        const char* message;
    };
    const Case cases[] = {
        {0, kProceduralReadable, "Substance Sub should be set to RAW in order to use GetPixels32 on its texture outputs."},
        {1, 0, "The isReadable property of Substance Sub should be set to true in order to use GetPixels32 on its texture outputs."},
    };
    for (const Case& row : cases)
    {
        texture->GetDescription().Format = row.format;
        material->GetSubstanceData().m_Flags = row.flags;
        LogCapture log;
        EXPECT_FALSE(texture->GetPixels32(pixels.data(), 16));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(row.message, log.Entries()[0].message);
    }
}
} // namespace
