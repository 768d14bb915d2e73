#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"

#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/ScriptedProgramDevice.h"
#include "Runtime/Shaders/ShaderPropertyNameSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
ShaderKeywordSet Keywords(std::initializer_list<int> keywords)
{
    ShaderKeywordSet set;
    for (int keyword : keywords)
        set.Enable(keyword);
    return set;
}

// A variant whose code is its keywords' text ("k1 k2"), so that a device script can fail it.
ShaderSubProgram* NewVariant(std::initializer_list<int> keywords, ShaderPropertyNameSet* usedNames = nullptr)
{
    std::string code = "code";
    for (int keyword : keywords)
        code += " " + std::to_string(keyword);
    return ShaderSubProgram::Create("Tested/Shader", 6, reinterpret_cast<const uint8_t*>(code.data()), code.size(),
                                    usedNames, Keywords(keywords));
}

ShaderKeywordSet AllKeywordsSet()
{
    ShaderKeywordSet all;
    for (uint32_t& word : all.words)
        word = 0xFFFFFFFFu;
    return all;
}

const int A = 30;
const int B = 31;
const int C = 32;

class ShaderProgramTest : public ::testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&device); }
    void TearDown() override
    {
        if (program != nullptr)
            program->Release();
        SetGfxDevice(nullptr);
    }
    ShaderProgram& Make(std::initializer_list<std::initializer_list<int>> variants)
    {
        program = ShaderProgram::Create(static_cast<int>(variants.size()), 1);
        for (std::initializer_list<int> keywords : variants)
            program->AddVariant(NewVariant(keywords));
        return *program;
    }
    int IndexOf(const ShaderSubProgram* variant) const
    {
        for (int i = 0; i < program->GetVariantCount(); ++i)
            if (program->GetVariant(i) == variant)
                return i;
        return -1;
    }

    ScriptedProgramDevice device;
    ShaderProgram* program = nullptr;
};

TEST(ShaderProgramScoring, KeywordSetsHashWithTheirSeedAndScoreMatchesLessSixteenPerExtra)
{
    // An entry is the 32 keyword bytes, the hash and the answer, padded to the pointer's alignment.
    EXPECT_EQ((32 + 4 + alignof(void*) - 1) / alignof(void*) * alignof(void*) + sizeof(void*),
              sizeof(ShaderProgram::CacheEntry));
    EXPECT_EQ(0xbcfbbbaeu, HashKeywordSet(AllKeywordsSet()));
    EXPECT_EQ(0x9d6a4293u, HashKeywordSet(ShaderKeywordSet()));
    EXPECT_EQ(0x74ef514cu, HashKeywordSet(Keywords({0})));
    struct Case
    {
        std::initializer_list<int> requested;
        std::initializer_list<int> variant;
        int32_t score;
    };
    const Case cases[] = {{{A}, {}, 0}, {{A}, {A}, 1}, {{}, {A}, -16}, {{A, B}, {B}, 1}, {{A, 200}, {A, 200, C}, -14}};
    for (const Case& c : cases)
        EXPECT_EQ(c.score, ScoreVariantMatch(Keywords(c.requested), Keywords(c.variant)));
}

TEST_F(ShaderProgramTest, TheBestScoringVariantWinsAndTiesGoToTheLowerIndex)
{
    struct Case
    {
        std::initializer_list<std::initializer_list<int>> variants;
        std::initializer_list<int> requested;
        int chosen;
    };
    const Case cases[] = {
        {{{}, {A}}, {A}, 1},
        {{{}, {A}}, {}, 0},
        {{{A}, {B}}, {A, B}, 0},
        {{{A}}, {}, 0}, // a negative score still wins when nothing is better
    };
    for (const Case& c : cases)
    {
        if (program != nullptr)
            program->Release();
        Make(c.variants);
        int status = -1;
        ShaderSubProgram* found = program->FindVariant(Keywords(c.requested), nullptr, status);
        EXPECT_EQ(kShaderVariantUsable, status);
        EXPECT_EQ(c.chosen, IndexOf(found));
        EXPECT_EQ(found, program->FindBestVariant(Keywords(c.requested)));
        // The chosen variant's program was made on the way, its code and name dropped.
        ASSERT_NE(nullptr, found->GetGpuProgram());
        EXPECT_TRUE(found->GetCode().empty());
        EXPECT_TRUE(found->GetName().empty());
    }
    EXPECT_EQ((std::vector<std::string>{"Tested/Shader", "Tested/Shader", "Tested/Shader", "Tested/Shader"}),
              device.names);
}

TEST_F(ShaderProgramTest, AFailingVariantAnswersUnsupportedOnceThenTheNextBestIsChosen)
{
    device.failing.insert("code 30");
    Make({{}, {A}});
    int status = -1;
    ShaderKeywordSet failedOwn;
    ShaderSubProgram* first = program->FindVariant(Keywords({A, B}), &failedOwn, status);
    EXPECT_EQ(kShaderVariantUnsupported, status);
    EXPECT_EQ(1, IndexOf(first));
    EXPECT_TRUE(failedOwn == Keywords({A}));
    {
        const dynamic_array<ShaderKeywordSet>& failed = program->LockFailedKeywordSets();
        ASSERT_EQ(2u, failed.size());
        EXPECT_TRUE(failed[0] == Keywords({A, B}));
        EXPECT_TRUE(failed[1] == Keywords({A}));
        program->UnlockFailedKeywordSets();
    }
    EXPECT_EQ(0u, program->GetCacheElementCount()); // not cached
    ShaderSubProgram* next = program->FindVariant(Keywords({A, B}), nullptr, status);
    EXPECT_EQ(kShaderVariantUsable, status);
    EXPECT_EQ(0, IndexOf(next));
    // Asked with {A} now: its own set failed too, so the empty variant answers.
    EXPECT_EQ(0, IndexOf(program->FindVariant(Keywords({A}), nullptr, status)));
    EXPECT_EQ(kShaderVariantUsable, status);
    EXPECT_EQ(1, device.Creations("code 30"));
}

TEST_F(ShaderProgramTest, WithoutAnOutputSetOnlyTheRequestIsRecordedAndTheVariantIsFoundAgain)
{
    device.failing.insert("code 30");
    Make({{}, {A}});
    int status = -1;
    EXPECT_EQ(1, IndexOf(program->FindVariant(Keywords({A, B}), nullptr, status)));
    EXPECT_EQ(kShaderVariantUnsupported, status);
    // The variant's own set {A} is not among the failed ones: the same request finds it again and
    // hears it failed again, and so does another request it wins.
    EXPECT_EQ(1, IndexOf(program->FindVariant(Keywords({A, B}), nullptr, status)));
    EXPECT_EQ(kShaderVariantUnsupported, status);
    EXPECT_EQ(1, IndexOf(program->FindVariant(Keywords({A, C}), nullptr, status)));
    EXPECT_EQ(kShaderVariantUnsupported, status);
    const dynamic_array<ShaderKeywordSet>& failed = program->LockFailedKeywordSets();
    ASSERT_EQ(2u, failed.size());
    EXPECT_TRUE(failed[0] == Keywords({A, B}));
    EXPECT_TRUE(failed[1] == Keywords({A, C}));
    program->UnlockFailedKeywordSets();
    // Asked for {A} itself, the request is the variant's own set: from then on it is passed over.
    EXPECT_EQ(1, IndexOf(program->FindVariant(Keywords({A}), nullptr, status)));
    EXPECT_EQ(kShaderVariantUnsupported, status);
    EXPECT_EQ(0, IndexOf(program->FindVariant(Keywords({A, B}), nullptr, status)));
    EXPECT_EQ(kShaderVariantUsable, status);
}

TEST_F(ShaderProgramTest, AMissIsCachedAsNoneAndTheCacheGrowsPastSixteenAnswers)
{
    program = ShaderProgram::Create(0, 2);
    int status = -1;
    // No program id and no variants: none, and nothing cached.
    EXPECT_EQ(nullptr, program->FindVariant(Keywords({A}), nullptr, status));
    EXPECT_EQ(0u, program->GetCacheElementCount());
    program->SetGpuProgramID(7);
    EXPECT_EQ(nullptr, program->FindVariant(Keywords({A}), nullptr, status));
    EXPECT_EQ(1u, program->GetCacheElementCount());
    // A variant added afterwards is not seen for a cached request.
    program->AddVariant(NewVariant({A}));
    EXPECT_EQ(nullptr, program->FindVariant(Keywords({A}), nullptr, status));
    EXPECT_NE(nullptr, program->FindVariant(Keywords({B}), nullptr, status));
    EXPECT_EQ(2u, program->GetCacheElementCount());

    std::vector<ShaderSubProgram*> answers;
    for (int keyword = 40; keyword < 54; ++keyword)
        answers.push_back(program->FindVariant(Keywords({keyword}), nullptr, status));
    EXPECT_EQ(16u, program->GetCacheElementCount());
    EXPECT_EQ(32u, program->GetCacheBucketCount());
    program->FindVariant(Keywords({A, B}), nullptr, status);
    EXPECT_EQ(17u, program->GetCacheElementCount());
    EXPECT_EQ(64u, program->GetCacheBucketCount());
    EXPECT_EQ(nullptr, program->FindVariant(Keywords({A}), nullptr, status));
    for (int keyword = 40; keyword < 54; ++keyword)
        EXPECT_EQ(answers[keyword - 40], program->FindVariant(Keywords({keyword}), nullptr, status));
    EXPECT_EQ(17u, program->GetCacheElementCount());
}

TEST_F(ShaderProgramTest, EightThreadsOverOneSetWithAFailingVariantAgreeAndRecordItOnce)
{
    device.failing.insert("code 30 31");
    Make({{}, {A}, {A, B}});
    std::vector<ShaderSubProgram*> answers[8];
    std::atomic<int> unsupported{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            SetThreadGfxDevice(&device);
            while (!go.load())
                std::this_thread::yield();
            for (int round = 0; round < 200; ++round)
            {
                int status = -1;
                ShaderKeywordSet own;
                ShaderSubProgram* found = program->FindVariant(Keywords({A, B}), &own, status);
                while (status == kShaderVariantUnsupported)
                {
                    unsupported.fetch_add(1);
                    found = program->FindVariant(Keywords({A, B}), &own, status);
                }
                answers[t].push_back(found);
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        for (ShaderSubProgram* answer : answers[t])
            EXPECT_EQ(program->GetVariant(1), answer);
    EXPECT_GE(unsupported.load(), 1);
    const dynamic_array<ShaderKeywordSet>& failed = program->LockFailedKeywordSets();
    ASSERT_EQ(1u, failed.size());
    EXPECT_TRUE(failed[0] == Keywords({A, B}));
    program->UnlockFailedKeywordSets();
    EXPECT_EQ(1u, program->GetCacheElementCount());
}

TEST_F(ShaderProgramTest, OnTheNullDeviceAnUnsupportedVariantIsKeptAndUsable)
{
    ScriptedProgramDevice null(kGfxRendererNull);
    null.failing.insert("code 30");
    SetGfxDevice(&null);
    Make({{A}});
    int status = -1;
    EXPECT_EQ(program->GetVariant(0), program->FindVariant(Keywords({A}), nullptr, status));
    EXPECT_EQ(kShaderVariantUsable, status);
    EXPECT_FALSE(program->GetVariant(0)->GetGpuProgram()->IsSupported());
    // Offered with its failed program made already, it is kept as well.
    ShaderSubProgram* made = NewVariant({A});
    EnsureGpuProgram(*made);
    program->AddVariant(made);
    EXPECT_EQ(2, program->GetVariantCount());
    program->Release();
    program = nullptr;
    EXPECT_EQ(2, null.variantsDestroyed.load());
    SetGfxDevice(&device);
}

TEST_F(ShaderProgramTest, AVariantOfferedWithAnUnsupportedProgramIsDroppedAndItsKeywordsRemembered)
{
    device.failing.insert("code 30");
    program = ShaderProgram::Create(2, 1);
    EXPECT_FALSE(program->HasUsableVariants());
    ShaderSubProgram* failing = NewVariant({A});
    EnsureGpuProgram(*failing);
    program->AddVariant(failing);
    EXPECT_EQ(1, device.variantsDestroyed.load());
    EXPECT_EQ(0, program->GetVariantCount());
    EXPECT_FALSE(program->HasUsableVariants());
    const dynamic_array<ShaderKeywordSet>& failed = program->LockFailedKeywordSets();
    ASSERT_EQ(1u, failed.size());
    EXPECT_TRUE(failed[0] == Keywords({A}));
    program->UnlockFailedKeywordSets();
    program->AddVariant(NewVariant({B}));
    EXPECT_TRUE(program->HasUsableVariants());
}

TEST_F(ShaderProgramTest, RemovingVariantsEmptiesTheCacheAndDestroysThemThroughTheDevice)
{
    Make({{A}, {B}, {A}, {C, kKeywordShadowsScreen}});
    program->UpdateShadowKeywordFlag();
    EXPECT_TRUE(program->UsesShadowKeywords());
    int status = -1;
    program->FindVariant(Keywords({A}), nullptr, status);
    const ShaderKeywordSet gone[] = {Keywords({A}), Keywords({C, kKeywordShadowsScreen})};
    EXPECT_TRUE(program->HasFailedKeywordSet(gone, 2));
    // Only the first count sets are compared, the last of them as well as the first.
    const ShaderKeywordSet lastMatches[] = {Keywords({C}), Keywords({B})};
    EXPECT_FALSE(program->HasFailedKeywordSet(lastMatches, 1));
    EXPECT_TRUE(program->HasFailedKeywordSet(lastMatches, 2));
    program->RemoveVariants(gone, 2);
    EXPECT_EQ(3, device.variantsDestroyed.load());
    ASSERT_EQ(1, program->GetVariantCount());
    EXPECT_TRUE(program->GetVariantKeywords(0) == Keywords({B}));
    EXPECT_EQ(0u, program->GetCacheElementCount());
    EXPECT_EQ(32u, program->GetCacheBucketCount());
    EXPECT_FALSE(program->HasFailedKeywordSet(gone, 2));
    program->UpdateShadowKeywordFlag();
    EXPECT_FALSE(program->UsesShadowKeywords());
    // The last reference destroys the rest; the pass's reference keeps it alive until then.
    program->AddRef();
    program->Release();
    EXPECT_EQ(3, device.variantsDestroyed.load());
    program->Release();
    program = nullptr;
    EXPECT_EQ(4, device.variantsDestroyed.load());
}

TEST_F(ShaderProgramTest, TheDevicesReportReplacesTheTableAndMaskAndJoinsThePassesUsedNames)
{
    device.reflect = true;
    ShaderPropertyNameSet usedNames;
    usedNames.Insert(5);
    ShaderSubProgram* variant = NewVariant({A}, &usedNames);
    variant->GetParameters().AddVectorParam(9, 0, 0, 0, 1, -1, nullptr);
    variant->SetChannelMask(1);
    EnsureGpuProgram(*variant, device);
    ASSERT_NE(nullptr, variant->GetGpuProgram());
    ASSERT_EQ(1u, variant->GetParameters().GetValueParameters().size());
    EXPECT_EQ(77, variant->GetParameters().GetValueParameters()[0].nameIndex);
    EXPECT_EQ(0xBu, variant->GetChannelMask());
    EXPECT_EQ((std::vector<int32_t>{5, 77}), std::vector<int32_t>(usedNames.names.begin(), usedNames.names.end()));
    // Made once: a second call finds the program.
    EnsureGpuProgram(*variant, device);
    EXPECT_EQ(1u, device.creations.size());
    device.DestroySubProgram(variant);
    EXPECT_EQ(1, device.programsDestroyed.load());
}

TEST_F(ShaderProgramTest, ThreadsMakingOneVariantsProgramKeepOneAndReleaseTheOthers)
{
    for (int round = 0; round < 20; ++round)
    {
        device.programsDestroyed.store(0);
        device.creations.clear();
        ShaderSubProgram* variant = NewVariant({A});
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                EnsureGpuProgram(*variant, device);
            });
        go.store(true);
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_NE(nullptr, variant->GetGpuProgram());
        EXPECT_EQ(static_cast<int>(device.creations.size()) - 1, device.programsDestroyed.load());
        device.DestroySubProgram(variant);
    }
}
} // namespace
