#include "Runtime/Camera/SceneCulling/RendererBase.h"

#include "Runtime/Allocator/Pools/PageAllocator.h"
#include "Runtime/Camera/SceneCulling/RendererMessages.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/LogCapture.h"

#include <cstring>
#include <memory>

namespace
{
TEST(RendererBaseTest, LightmapIndicesAreSixteenBitWithNoneAsMinusOne)
{
    struct Case
    {
        int value;
        uint16_t stored;
        int readBack;
        bool logs;
    };
    const Case cases[] = {
        {-1, 0xFFFF, -1, false}, {0, 0, 0, false}, {65534, 65534, 65534, false},
        {65535, 0xFFFF, -1, false}, {65536, 0xFFFF, -1, true}, {-2, 0xFFFF, -1, true},
    };
    for (const Case& c : cases)
    {
        TestIntermediateRenderer renderer;
        renderer.SetLightmapIndex(5, 1);
        LogCapture log;
        renderer.SetLightmapIndex(c.value, 0);
        EXPECT_EQ(renderer.GetRendererData().lightmapIndex, c.stored) << c.value;
        EXPECT_EQ(renderer.GetLightmapIndex(0), c.readBack) << c.value;
        EXPECT_EQ(log.Count("Lightmap index must be less than 65535"), c.logs ? 1 : 0) << c.value;
        EXPECT_EQ(renderer.GetLightmapIndex(1), 5);
    }
}

// Allocations from one page follow each other at 16-byte steps without overlapping: the third of
// three 24-byte arrays starts 64 bytes into the page.
TEST(RendererBaseTest, PageBlockAllocationsFollowEachOtherAlignedWithoutOverlap)
{
    std::unique_ptr<PageAllocator> pages(new PageAllocator());
    pages->Init("RendererBaseTest", kMemRenderer);
    PageBlockWriter writer;
    writer.Clear();
    writer.PageAllocatorBeginBlock(pages.get());
    char* first = static_cast<char*>(AllocateFromPageBlock(writer, 24));
    ASSERT_NE(nullptr, first);
    char* second = static_cast<char*>(AllocateFromPageBlock(writer, 24));
    char* third = static_cast<char*>(AllocateFromPageBlock(writer, 24));
    EXPECT_EQ(32, second - first);
    EXPECT_EQ(64, third - first);
    EXPECT_EQ(88u, writer.m_Used);
    pages->ReleaseAll();
}

// A page is used to its last byte; the allocation that would pass it starts a new block of at least
// 32 KiB, or of its own size when it is larger, and a writer without pages hands out nothing.
TEST(RendererBaseTest, APageBlockStartsANewBlockOnlyForWhatNoLongerFits)
{
    std::unique_ptr<PageAllocator> pages(new PageAllocator());
    pages->Init("RendererBaseTest", kMemRenderer);
    PageBlockWriter writer;
    writer.Clear();
    writer.PageAllocatorBeginBlock(pages.get());
    char* const page = writer.m_Data;
    ASSERT_NE(nullptr, page);
    ASSERT_EQ(0x8000u, writer.m_Capacity);
    EXPECT_EQ(page, AllocateFromPageBlock(writer, 0x8000 - 32));
    EXPECT_EQ(page + 0x8000 - 32, AllocateFromPageBlock(writer, 32)) << "ends exactly at the page's end";
    EXPECT_EQ(0x8000u, writer.m_Used);

    char* next = static_cast<char*>(AllocateFromPageBlock(writer, 1));
    ASSERT_NE(nullptr, next);
    EXPECT_NE(page, writer.m_Data);
    EXPECT_EQ(writer.m_Data, next);
    EXPECT_EQ(32768u, writer.m_Capacity);
    EXPECT_EQ(1u, writer.m_Used);
    EXPECT_EQ(next + 16, AllocateFromPageBlock(writer, 8)) << "the new block goes on being used";

    char* large = static_cast<char*>(AllocateFromPageBlock(writer, 40000));
    ASSERT_NE(nullptr, large);
    EXPECT_EQ(writer.m_Data, large);
    EXPECT_EQ(40000u, writer.m_Capacity);
    EXPECT_EQ(40000u, writer.m_Used);

    PageBlockWriter without;
    without.Clear();
    EXPECT_EQ(nullptr, AllocateFromPageBlock(without, 8));
    EXPECT_EQ(nullptr, AllocateFromPageBlock(without, 8)) << "and again";
    pages->ReleaseAll();
}

TEST(RendererBaseTest, TheBlockDefaultsAndTheTypeKeepsSixBits)
{
    TestIntermediateRenderer renderer;
    const RendererBlock& block = renderer.GetRendererData();
    EXPECT_EQ(block.sortingKey, 0x80008000u);
    EXPECT_EQ(block.castShadows, 1);
    EXPECT_EQ(block.receiveShadows, 1);
    EXPECT_EQ(block.motionVectors, 1);
    EXPECT_EQ(block.lightProbeUsage, 0);
    EXPECT_EQ(block.lightProbeIndex, -1);
    EXPECT_EQ(block.lightmapST, Vector4f(1, 1, 0, 0));
    EXPECT_TRUE(renderer.HasDirtyTransformInfo());
    // The flags byte reads 5: receive shadows and motion-vector mode 1.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&block);
    EXPECT_EQ(bytes[offsetof(RendererBlock, lightProbeIndex) + 4], kRendererTypeIntermediate | (1 << 6));
    EXPECT_EQ(bytes[offsetof(RendererBlock, lightProbeIndex) + 5], 5);
}

TEST(RendererBaseTest, EveryTypeValueStartsFromTheSameDefaultsButItsSixTypeBits)
{
    class TypedRenderer : public RendererBase
    {
    public:
        explicit TypedRenderer(uint8_t type) : RendererBase(type) {}
        int GetLayer() const override { return 0; }
        int GetMaterialCount() const override { return 0; }
        int32_t GetMaterial(int) const override { return 0; }
        void UpdateTransformInfo() override {}
    };
    // The defaults written out, type bits aside; padding bytes zero.
    RendererBlock expected;
    memset(static_cast<void*>(&expected), 0, sizeof(expected));
    expected.worldMatrix = Matrix4x4f::kIdentity;
    expected.prevWorldMatrix = Matrix4x4f::kIdentity;
    expected.sortingKey = 0x80008000u;
    expected.lightmapST = Vector4f(1, 1, 0, 0);
    expected.realtimeLightmapST = Vector4f(1, 1, 0, 0);
    expected.lightmapIndex = 0xFFFF;
    expected.realtimeLightmapIndex = 0xFFFF;
    expected.lightProbeIndex = -1;
    expected.castShadows = 1;
    expected.receiveShadows = 1;
    expected.motionVectors = 1;
    for (int type = 0; type < 256; ++type)
    {
        const TypedRenderer renderer(static_cast<uint8_t>(type));
        expected.rendererType = static_cast<uint8_t>(type & 63);
        EXPECT_EQ(renderer.GetRendererType(), type & 63) << type;
        EXPECT_EQ(memcmp(&renderer.GetRendererData(), &expected, kRendererBlockCopySize), 0) << type;
        EXPECT_TRUE(renderer.HasDirtyTransformInfo()) << type;
        if (HasFailure())
            return;
    }
}

TEST(RendererBaseTest, WillRenderCallbacksOfTheRenderersTypeGetItAloneWithTheIdentityWithoutACamera)
{
    TestIntermediateRenderer renderer;
    static RendererBase* s_Seen;
    static int s_Count;
    static bool s_Identity;
    s_Seen = nullptr;
    s_Count = 0;
    auto& list = GetEngineCallbackLists().rendererTypeCallbacks[kRendererTypeIntermediate];
    auto callback = [](RendererBase** renderers, int count, Camera* camera, const Matrix4x4f* matrix) {
        s_Seen = renderers[0];
        s_Count = count;
        s_Identity = camera == nullptr && matrix->IsIdentity(0.0f);
    };
    list.Register(callback);
    renderer.InvokeWillRenderCallbacks();
    list.Unregister(callback);
    EXPECT_EQ(s_Seen, &renderer);
    EXPECT_EQ(s_Count, 1);
    EXPECT_TRUE(s_Identity);
}
} // namespace
