#include "Runtime/Shaders/Asset/ComputeBuffer.h"

#include "Runtime/Shaders/Asset/Testing/ComputeRecordingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
class ComputeBufferTest : public ::testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&device); }
    void TearDown() override { SetGfxDevice(nullptr); }

    static std::vector<ComputeBuffer*> Listed()
    {
        std::vector<ComputeBuffer*> listed;
        for (ComputeBuffer* buffer = ComputeBuffer::GetOldest(); buffer != nullptr; buffer = buffer->GetNewer())
            listed.push_back(buffer);
        return listed;
    }

    ComputeRecordingDevice device{kGfxRendererNull, 0};
};

TEST_F(ComputeBufferTest, TransfersPassWholeElementsAndNeverMoreThanTheBufferHolds)
{
    struct Case
    {
        int32_t count;
        int32_t stride;
        size_t given;
        size_t passed;
    };
    const Case cases[] = {
        {5, 12, 100, 60}, {5, 12, 13, 12}, {5, 12, 11, 0}, {10, 16, 40, 32}, {10, 0, 40, 0}, {-3, 16, 64, 0},
    };
    std::vector<uint8_t> bytes(1000, 1);
    for (const Case& c : cases)
    {
        ComputeBuffer buffer(c.count, c.stride, 0);
        device.dataSizes.clear();
        buffer.SetData(bytes.data(), c.given);
        buffer.GetData(bytes.data(), c.given);
        EXPECT_EQ((std::vector<size_t>{c.passed, c.passed}), device.dataSizes) << c.count << "x" << c.stride;
    }
    // No bytes, no data or no device buffer: the device is not called.
    ComputeBuffer buffer(4, 4, 0);
    device.dataSizes.clear();
    buffer.SetData(bytes.data(), 0);
    buffer.GetData(nullptr, 16);
    buffer.UnloadBuffer();
    buffer.SetData(bytes.data(), 16);
    EXPECT_TRUE(device.dataSizes.empty());
}

TEST_F(ComputeBufferTest, OnlyBuffersWithACounterReachTheDevicesCounterCalls)
{
    std::vector<std::unique_ptr<ComputeBuffer>> buffers;
    for (uint32_t type : {0u, 1u, 2u, 4u, 8u})
        buffers.push_back(std::make_unique<ComputeBuffer>(4, 4, type));
    for (const std::unique_ptr<ComputeBuffer>& buffer : buffers)
        buffer->SetCounterValue(3);
    EXPECT_EQ((std::vector<ComputeBufferID>{buffers[2]->GetBufferHandle(), buffers[3]->GetBufferHandle()}),
              device.counterCalls);

    device.counterCalls.clear();
    ComputeBuffer::CopyCount(buffers[1].get(), buffers[2].get(), 0);
    ComputeBuffer::CopyCount(buffers[2].get(), nullptr, 0);
    EXPECT_TRUE(device.counterCalls.empty());
    // The destination's type is not looked at.
    ComputeBuffer::CopyCount(buffers[3].get(), buffers[0].get(), 4);
    EXPECT_EQ(1u, device.counterCalls.size());
    buffers[3]->UnloadBuffer();
    ComputeBuffer::CopyCount(buffers[3].get(), buffers[0].get(), 4);
    buffers[3]->SetCounterValue(1);
    EXPECT_EQ(1u, device.counterCalls.size());
}

TEST_F(ComputeBufferTest, TheListStaysConsistentWhateverOrderBuffersGoIn)
{
    ASSERT_TRUE(Listed().empty());
    for (const std::vector<int>& order : {std::vector<int>{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}})
    {
        std::vector<std::unique_ptr<ComputeBuffer>> buffers;
        for (int i = 0; i < 4; ++i)
            buffers.push_back(std::make_unique<ComputeBuffer>(1, 4, 0));
        std::vector<ComputeBuffer*> expected;
        for (const std::unique_ptr<ComputeBuffer>& buffer : buffers)
            expected.push_back(buffer.get());
        EXPECT_EQ(expected, Listed());
        for (int index : order)
        {
            expected.erase(std::find(expected.begin(), expected.end(), buffers[index].get()));
            buffers[index].reset();
            EXPECT_EQ(expected, Listed());
        }
    }
    EXPECT_TRUE(Listed().empty());
}

TEST_F(ComputeBufferTest, UnloadingAndReloadingAllGivesNewIdsOldestFirst)
{
    ComputeBuffer first(2, 4, 0);
    ComputeBuffer second(2, 4, 0);
    ComputeBuffer third(2, 4, 0);
    const std::vector<ComputeBufferID> before = {first.GetBufferHandle(), second.GetBufferHandle(),
                                                 third.GetBufferHandle()};
    device.created.clear();
    ComputeBuffer::UnloadAllBuffers();
    EXPECT_EQ(before, device.destroyed);
    EXPECT_EQ(before, device.freedIds);
    EXPECT_EQ(0u, second.GetBufferHandle());
    EXPECT_EQ(3u, Listed().size());

    ComputeBuffer::ReloadAllBuffers();
    const std::vector<ComputeBufferID> after = {first.GetBufferHandle(), second.GetBufferHandle(),
                                                third.GetBufferHandle()};
    EXPECT_EQ(after, device.created);
    EXPECT_LT(before.back(), after.front());
    EXPECT_LT(after[0], after[1]);
    EXPECT_LT(after[1], after[2]);
    EXPECT_EQ(2, third.GetCount());
    EXPECT_EQ(4, third.GetStride());

    // Reloading a buffer that still has its device buffer releases that one first.
    device.destroyed.clear();
    first.ReloadBuffer();
    EXPECT_EQ((std::vector<ComputeBufferID>{after[0]}), device.destroyed);
}
} // namespace
