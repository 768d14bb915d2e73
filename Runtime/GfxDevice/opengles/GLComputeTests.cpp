#include "Runtime/GfxDevice/opengles/Objects/GLCompute.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"
#include "Runtime/Shaders/ComputeShaderData.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The compute state over a state cache on the recording driver, a buffer pool and a render-state
// block as the device's initialisation leaves it (barrier counter 1, nothing pending).
class ComputeOnDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Driver = std::make_unique<GLCacheOnDriver>(CoreTestDriver());
        CreateBufferPool(m_Driver->Cache());
        block.stateCache = &m_Driver->Cache();
        block.highestRandomWriteIndex = -1;
        block.barrierCounter = 1;
        compute.Init(m_Driver->Cache(), block, true);
        // Buffer copies as "source->destination source offset->destination offset", the names read
        // from the cache's bindings at the moment of the call.
        GLStateCache& cache = m_Driver->Cache();
        const int writeSlot = m_Driver->DeviceCaps().bufferUpdateTarget;
        m_Driver->GL().Driver().observer = [this, &cache, writeSlot](const RecordedGLCall& call) {
            if (call.name == "glGetShaderiv" && call.args[1] == GL_COMPILE_STATUS)
                *reinterpret_cast<GLint*>(call.args[2]) = compileStatus;
            if (call.name == "glGetProgramiv" && call.args[1] == GL_LINK_STATUS)
                *reinterpret_cast<GLint*>(call.args[2]) = linkStatus;
            if (call.name != "glCopyBufferSubData")
                return;
            copies.push_back(std::to_string(cache.GetBufferBinding(3)) + "->" +
                             std::to_string(cache.GetBufferBinding(writeSlot)) + " " + std::to_string(call.args[2]) +
                             "->" + std::to_string(call.args[3]));
        };
        m_Driver->GL().ClearCalls();
    }

    void TearDown() override
    {
        compute.Release();
        DestroyBufferPool();
        m_Driver.reset();
    }

    std::vector<std::string> Barriers() const { return m_Driver->CallsNamed("glMemoryBarrier"); }
    std::vector<std::string> CallsNamed(const char* name) const { return m_Driver->CallsNamed(name); }
    std::vector<std::string> Calls() const { return m_Driver->Calls(); }
    void ClearCalls()
    {
        m_Driver->GL().ClearCalls();
        copies.clear();
    }
    RecordingGL& GL() { return m_Driver->GL(); }
    uint32_t NameOf(ComputeBufferID handle) const { return compute.GetNativeComputeBufferPointer(handle); }

    static std::string Barrier(uint32_t bits) { return GLCallText("glMemoryBarrier", {bits}); }

    GLRenderStateBlock block = {};
    GLComputeState compute;
    std::vector<std::string> copies;
    GLint compileStatus = GL_TRUE;
    GLint linkStatus = GL_TRUE;

private:
    std::unique_ptr<GLCacheOnDriver> m_Driver;
};

namespace
{
// A draw that reads a buffer as vertex data, as the draw path asks: a pending check of the vertex
// attribute kind with the buffer's stamp, then a flush.
void DrawReading(GLComputeState& compute, const ComputeBufferGLES& buffer)
{
    compute.PendingCheck(kGLBarrierVertexAttribArray, buffer.writeStamp);
    compute.FlushBarriers();
}
} // namespace

TEST_F(ComputeOnDriver, WriteThenReadIssuesOneBufferUpdateBarrier)
{
    compute.CreateComputeBuffer(5, 4, 16, 0);
    std::vector<uint8_t> mapped(64, 0xAB);
    GL().Driver().mappedMemory = mapped.data();
    const std::vector<uint8_t> bytes(64, 7);
    ClearCalls();
    compute.WriteComputeBuffer(5, bytes.data(), bytes.size());
    // The CPU upload is stamped with the counter, newer than the last buffer-update barrier.
    EXPECT_EQ(GL_BUFFER_UPDATE_BARRIER_BIT, compute.GetPendingBarriers());
    EXPECT_TRUE(Barriers().empty());

    std::vector<uint8_t> out(64, 0);
    compute.ReadComputeBuffer(5, out.data(), out.size());
    EXPECT_EQ(std::vector<std::string>{Barrier(GL_BUFFER_UPDATE_BARRIER_BIT)}, Barriers());
    EXPECT_EQ(mapped, out);
    EXPECT_EQ(0u, compute.GetPendingBarriers());
    compute.ReadComputeBuffer(5, out.data(), out.size());
    EXPECT_EQ(1u, Barriers().size());
    // A read of more than the buffer holds maps only the buffer.
    ClearCalls();
    std::vector<uint8_t> large(200, 0);
    compute.ReadComputeBuffer(5, large.data(), large.size());
    ASSERT_EQ(1u, CallsNamed("glMapBufferRange").size());
    EXPECT_EQ(64u, GL().Calls()[0].args[2]);
}

TEST_F(ComputeOnDriver, TwoDispatchesAndADrawReadingAsVerticesNeedOneBarrier)
{
    compute.CreateComputeBuffer(9, 16, 4, 0);
    GLComputeProgram program = {77, {64, 1, 1}};
    ClearCalls();
    for (int dispatch = 0; dispatch < 2; ++dispatch)
    {
        compute.BindStorageBuffer(9, 0, -1, -1, true, true);
        compute.DispatchCompute(&program, 1, 1, 1);
    }
    // The second bind of the written buffer waits for the first dispatch's storage writes.
    EXPECT_EQ(std::vector<std::string>{Barrier(GL_SHADER_STORAGE_BARRIER_BIT)}, Barriers());
    ClearCalls();
    DrawReading(compute, *compute.FindComputeBuffer(9));
    EXPECT_EQ(std::vector<std::string>{Barrier(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT)}, Barriers());
    ClearCalls();
    DrawReading(compute, *compute.FindComputeBuffer(9));
    EXPECT_TRUE(Barriers().empty());
    EXPECT_EQ(kGLRelevantBarriersAfterFlush, compute.GetRelevantBarriers());
}

// A flush issues only the pending bits that matter to the operation, in one call, and keeps the
// others pending.
TEST_F(ComputeOnDriver, FlushIssuesRelevantPendingBitsInOneCall)
{
    compute.PendingCheck(kGLBarrierVertexAttribArray, 5);
    compute.PendingCheck(kGLBarrierShaderStorage, 5);
    compute.PendingCheck(kGLBarrierPixelBuffer, 5);
    compute.PendingCheck(kGLBarrierUniform, 0); // not newer than the last uniform barrier (0)
    ASSERT_EQ(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT | GL_PIXEL_BUFFER_BARRIER_BIT,
              compute.GetPendingBarriers());
    compute.SetRelevantBarriers(kGLRelevantBarriersForDispatch);
    const uint64_t counter = compute.GetBarrierCounter();
    compute.FlushBarriers();
    EXPECT_EQ(std::vector<std::string>{Barrier(GL_SHADER_STORAGE_BARRIER_BIT)}, Barriers());
    EXPECT_EQ(counter, block.barrierStamps[kGLBarrierShaderStorage]);
    EXPECT_EQ(0u, block.barrierStamps[kGLBarrierVertexAttribArray]);
    EXPECT_EQ(counter + 1, compute.GetBarrierCounter());
    EXPECT_EQ(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT | GL_PIXEL_BUFFER_BARRIER_BIT, compute.GetPendingBarriers());
    ClearCalls();
    compute.FlushBarriers();
    EXPECT_EQ(std::vector<std::string>{Barrier(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT)}, Barriers());
    EXPECT_EQ(GL_PIXEL_BUFFER_BARRIER_BIT, compute.GetPendingBarriers());
}

// Each buffer keeps its count while another takes its shared slot: the holder's count goes back to
// its own storage, the newcomer's count comes in, and a rebind of the holder copies nothing.
TEST_F(ComputeOnDriver, BuffersAlternatingAtOneCounterOffsetMoveTheirCounts)
{
    compute.CreateComputeBuffer(1, 8, 4, kComputeBufferAppend);
    compute.CreateComputeBuffer(2, 8, 4, kComputeBufferCounter);
    const ComputeBufferGLES& a = *compute.FindComputeBuffer(1);
    const ComputeBufferGLES& b = *compute.FindComputeBuffer(2);
    ASSERT_NE(nullptr, a.counter);
    ASSERT_NE(nullptr, b.counter);
    ClearCalls();
    compute.BindStorageBuffer(1, 0, 3, 8, true, true);
    const DataBufferGLES* shared = compute.GetSharedCounterBuffer();
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(1024, shared->GetSize());
    const uint64_t sharedName = shared->GetName();
    const uint64_t aCounter = a.counter->GetName();
    const uint64_t bCounter = b.counter->GetName();
    auto copy = [](uint64_t from, uint64_t to, uint64_t fromOffset, uint64_t toOffset) {
        return std::to_string(from) + "->" + std::to_string(to) + " " + std::to_string(fromOffset) + "->" +
               std::to_string(toOffset);
    };
    EXPECT_EQ(std::vector<std::string>{copy(aCounter, sharedName, 0, 8)}, copies);
    EXPECT_EQ(&a, compute.GetCounterSlotOwner(2));
    EXPECT_EQ(2, a.counterSlot);
    ASSERT_FALSE(CallsNamed("glBindBufferBase").empty());
    EXPECT_EQ(GLCallText("glBindBufferBase", {GL_ATOMIC_COUNTER_BUFFER, 3, sharedName}),
              CallsNamed("glBindBufferBase").back());

    ClearCalls();
    compute.BindStorageBuffer(2, 1, 3, 8, true, true);
    EXPECT_EQ((std::vector<std::string>{copy(sharedName, aCounter, 8, 0), copy(bCounter, sharedName, 0, 8)}),
              copies);
    EXPECT_EQ(&b, compute.GetCounterSlotOwner(2));
    EXPECT_EQ(-1, a.counterSlot);

    ClearCalls();
    compute.BindStorageBuffer(1, 0, 3, 8, true, true);
    EXPECT_EQ((std::vector<std::string>{copy(sharedName, bCounter, 8, 0), copy(aCounter, sharedName, 0, 8)}),
              copies);
    ClearCalls();
    compute.BindStorageBuffer(1, 0, 3, 8, true, true);
    EXPECT_TRUE(copies.empty());

    // Moving to another slot copies within the shared buffer and frees the old slot.
    ClearCalls();
    compute.BindStorageBuffer(1, 0, 3, 20, true, true);
    EXPECT_EQ(std::vector<std::string>{copy(sharedName, sharedName, 8, 20)}, copies);
    EXPECT_EQ(nullptr, compute.GetCounterSlotOwner(2));
    EXPECT_EQ(&a, compute.GetCounterSlotOwner(5));

    // A counter in the first slot moves the same way.
    compute.BindStorageBuffer(2, 1, 3, 0, true, true);
    ClearCalls();
    compute.BindStorageBuffer(2, 1, 3, 4, true, true);
    EXPECT_EQ(std::vector<std::string>{copy(sharedName, sharedName, 0, 4)}, copies);
    EXPECT_EQ(nullptr, compute.GetCounterSlotOwner(0));
    EXPECT_EQ(&b, compute.GetCounterSlotOwner(1));

    // A destroyed buffer gives its slot up, the first slot as any other.
    compute.DestroyComputeBuffer(1);
    EXPECT_EQ(nullptr, compute.GetCounterSlotOwner(5));
    EXPECT_EQ(nullptr, compute.FindComputeBuffer(1));
    compute.BindStorageBuffer(2, 1, 3, 0, true, true);
    EXPECT_EQ(&b, compute.GetCounterSlotOwner(0));
    compute.DestroyComputeBuffer(2);
    EXPECT_EQ(nullptr, compute.GetCounterSlotOwner(0));
}

TEST_F(ComputeOnDriver, CounterOffsetsBeyondTheSharedBufferBindNoCounter)
{
    compute.CreateComputeBuffer(1, 8, 4, kComputeBufferAppend);
    ClearCalls();
    compute.BindStorageBuffer(1, 0, 3, 1024, true, false);
    EXPECT_EQ(nullptr, compute.GetSharedCounterBuffer());
    EXPECT_EQ(-1, compute.FindComputeBuffer(1)->counterSlot);
    EXPECT_EQ(std::vector<std::string>{GLCallText("glBindBufferBase", {GL_SHADER_STORAGE_BUFFER, 0, NameOf(1)})},
              CallsNamed("glBindBufferBase"));
    // The largest 32-bit integer binds no storage buffer.
    ClearCalls();
    compute.BindStorageBuffer(1, kGLNoStorageBinding, -1, -1, true, false);
    EXPECT_TRUE(CallsNamed("glBindBufferBase").empty());
}

TEST_F(ComputeOnDriver, SetBufferCounterWritesTheOwnedSlotToo)
{
    compute.CreateComputeBuffer(1, 8, 4, kComputeBufferCounter);
    compute.CreateComputeBuffer(4, 8, 4, 0);
    compute.SetBufferCounter(4, 9); // no counter: nothing
    ClearCalls();
    compute.SetBufferCounter(1, 9);
    EXPECT_EQ(1u, CallsNamed("glBufferSubData").size() + CallsNamed("glBufferData").size());
    compute.BindStorageBuffer(1, 0, 0, 12, true, false);
    ClearCalls();
    compute.SetBufferCounter(1, 10);
    std::vector<uint64_t> offsets;
    for (const RecordedGLCall& call : GL().Calls())
        if (call.name == "glBufferSubData")
            offsets.push_back(call.args[1]);
    EXPECT_EQ((std::vector<uint64_t>{0, 12}), offsets);
}

TEST_F(ComputeOnDriver, CopyBufferCounterChecksBothRecordsAndTheDestinationRange)
{
    compute.CreateComputeBuffer(1, 8, 4, kComputeBufferAppend);
    compute.CreateComputeBuffer(2, 4, 4, 0);
    ClearCalls();
    compute.CopyBufferCounter(1, 2, 0); // never bound with a counter: nothing
    EXPECT_TRUE(CallsNamed("glCopyBufferSubData").empty());
    compute.BindStorageBuffer(1, 0, 0, 0, true, true);
    ClearCalls();
    compute.CopyBufferCounter(1, 2, 13); // 13 + 4 > 16
    compute.CopyBufferCounter(1, 99, 0);
    EXPECT_TRUE(CallsNamed("glCopyBufferSubData").empty());
    compute.CopyBufferCounter(1, 2, 12);
    ASSERT_EQ(1u, CallsNamed("glCopyBufferSubData").size());
    EXPECT_EQ(GLCallText("glCopyBufferSubData", {GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 12, 4}),
              CallsNamed("glCopyBufferSubData")[0]);
}

// Sizes come from scripts in 64 bits: a product past INT32_MAX (or one that wraps in 64 bits)
// makes no buffer.
TEST_F(ComputeOnDriver, BufferSizesPastInt32MaxMakeNoBuffer)
{
    struct Case
    {
        uint64_t count;
        uint64_t stride;
        bool made;
    };
    const Case cases[] = {
        {0x7FFFFFFFull, 1, true},
        {0x80000000ull, 1, false},
        {0x40000000ull, 2, false},
        {1ull << 62, 4, false}, // wraps to 0 in 64 bits
        {0x10000001ull, 0x10, false},
        {1024, 16, true},
        {0, 16, true},
    };
    ComputeBufferID handle = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.stride);
        LogCapture log;
        compute.CreateComputeBuffer(++handle, c.count, c.stride, 0);
        const ComputeBufferGLES* record = compute.FindComputeBuffer(handle);
        EXPECT_EQ(c.made, record != nullptr);
        EXPECT_EQ(c.made ? 0u : 1u, log.Entries().size());
        if (record != nullptr)
        {
            EXPECT_EQ(static_cast<int64_t>(c.count * c.stride), record->data->GetSize());
        }
    }
}

TEST_F(ComputeOnDriver, ExistingHandleKeepsItsRecordAndUnknownHandlesDoNothing)
{
    compute.CreateComputeBuffer(3, 4, 4, 0);
    const ComputeBufferGLES* first = compute.FindComputeBuffer(3);
    compute.CreateComputeBuffer(3, 8, 4, kComputeBufferAppend);
    EXPECT_EQ(first, compute.FindComputeBuffer(3));
    EXPECT_EQ(16, first->data->GetSize());
    compute.CreateComputeBuffer(0, 4, 4, 0);
    EXPECT_EQ(1u, compute.GetComputeBufferCount());
    ClearCalls();
    std::vector<uint8_t> out(16);
    compute.ReadComputeBuffer(8, out.data(), out.size());
    compute.WriteComputeBuffer(8, out.data(), out.size());
    compute.SetBufferCounter(8, 1);
    compute.BindStorageBuffer(8, 0, 0, 0, true, true);
    compute.DestroyComputeBuffer(8);
    EXPECT_EQ(0u, compute.GetNativeComputeBufferPointer(8));
    GLComputeProgram program = {5, {1, 1, 1}};
    compute.DispatchComputeIndirect(&program, 8, 0);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ComputeOnDriver, WithoutComputeNothingIsCreated)
{
    compute.Init(*block.stateCache, block, false);
    compute.CreateComputeBuffer(3, 4, 4, kComputeBufferAppend);
    compute.CreateUniformBuffer(4, 64);
    compute.DispatchCompute(nullptr, 1, 1, 1);
    EXPECT_EQ(nullptr, compute.FindComputeBuffer(3));
    EXPECT_EQ(nullptr, compute.FindUniformBuffer(4));
    EXPECT_TRUE(Calls().empty());

    // The device answers 0 for every uniform-buffer handle.
    GfxDeviceGLES device;
    ComputeBufferID handles[3] = {5, 6, 7};
    const uint32_t sizes[3] = {16, 32, 48};
    device.CreateComputeConstantBuffers(3, sizes, handles);
    EXPECT_EQ(0u, handles[0] | handles[1] | handles[2]);
}

TEST_F(ComputeOnDriver, UniformBuffersUploadDirtyOnesAndBindAll)
{
    compute.CreateUniformBuffer(11, 16);
    compute.CreateUniformBuffer(12, 32);
    compute.CreateUniformBuffer(13, 16);
    const uint32_t name11 = compute.FindUniformBuffer(11)->GetName();
    const uint32_t name12 = compute.FindUniformBuffer(12)->GetName();
    std::vector<uint8_t> data(64, 3);
    const ComputeBufferID handles[4] = {11, 12, 13, 14};
    const uint32_t sizes[4] = {16, 32, 16, 16};
    const uint32_t offsets[4] = {0, 16, 48, 0};
    const int32_t bindings[4] = {2, 5, -1, 1};
    ClearCalls();
    // Bits 0 and 2 dirty: 13 has no binding and 14 is unknown.
    compute.UploadUniformBuffers(4, handles, 0x5, data.size(), data.data(), sizes, offsets, bindings);
    const std::vector<std::string> binds = CallsNamed("glBindBufferBase");
    EXPECT_EQ((std::vector<std::string>{GLCallText("glBindBufferBase", {GL_UNIFORM_BUFFER, 2, name11}),
                                        GLCallText("glBindBufferBase", {GL_UNIFORM_BUFFER, 5, name12})}),
              binds);
    // Only the dirty bound buffer was written.
    EXPECT_EQ(std::vector<std::string>{GLCallText("glBufferSubData", {GL_COPY_WRITE_BUFFER, 0, 16,
                                                                      reinterpret_cast<uintptr_t>(data.data())})},
              CallsNamed("glBufferSubData"));
    // A buffer's bytes come from its own offset into the data: 12's 32 from 16 on.
    ClearCalls();
    compute.UploadUniformBuffers(2, handles, 0x2, data.size(), data.data(), sizes, offsets, bindings);
    EXPECT_EQ(std::vector<std::string>{GLCallText("glBufferSubData", {GL_COPY_WRITE_BUFFER, 0, 32,
                                                                      reinterpret_cast<uintptr_t>(data.data() + 16)})},
              CallsNamed("glBufferSubData"));
    // Fewer bytes than the buffer holds are written; more are not, and the buffer is bound as it was.
    compute.CreateUniformBuffer(15, 64);
    const uint32_t name13 = compute.FindUniformBuffer(13)->GetName();
    const uint32_t name15 = compute.FindUniformBuffer(15)->GetName();
    const ComputeBufferID sized[2] = {15, 13};
    const uint32_t sizedBytes[2] = {16, 32};
    const uint32_t sizedOffsets[2] = {0, 0};
    const int32_t sizedBindings[2] = {3, 4};
    ClearCalls();
    compute.UploadUniformBuffers(2, sized, 0x3, data.size(), data.data(), sizedBytes, sizedOffsets, sizedBindings);
    EXPECT_EQ(std::vector<std::string>{GLCallText("glBufferSubData", {GL_COPY_WRITE_BUFFER, 0, 16,
                                                                      reinterpret_cast<uintptr_t>(data.data())})},
              CallsNamed("glBufferSubData"));
    EXPECT_EQ((std::vector<std::string>{GLCallText("glBindBufferBase", {GL_UNIFORM_BUFFER, 3, name15}),
                                        GLCallText("glBindBufferBase", {GL_UNIFORM_BUFFER, 4, name13})}),
              CallsNamed("glBindBufferBase"));
    // A range past the data is not uploaded.
    const uint32_t badOffsets[4] = {60, 16, 48, 0};
    ClearCalls();
    compute.UploadUniformBuffers(2, handles, 0x1, data.size(), data.data(), sizes, badOffsets, bindings);
    EXPECT_EQ(0u, CallsNamed("glBufferData").size() + CallsNamed("glBufferSubData").size());
    compute.DestroyUniformBuffer(11);
    EXPECT_EQ(nullptr, compute.FindUniformBuffer(11));
}

TEST_F(ComputeOnDriver, RandomWriteTargetsIndexRules)
{
    {
        LogCapture log;
        compute.SetRandomWriteTexture(8, 40);
        compute.SetRandomWriteBuffer(-1, 41);
        ASSERT_EQ(2u, log.Entries().size());
        const std::vector<CapturedLogEntry> entries = log.Entries();
        for (const CapturedLogEntry& entry : entries)
        {
            EXPECT_EQ("Random write target index out of bounds", entry.message);
            EXPECT_EQ(kLogTypeWarning, LogTypeForMode(entry.mode));
        }
    }
    EXPECT_FALSE(compute.HasRandomWriteTargets());
    EXPECT_EQ(-1, block.highestRandomWriteIndex);
    compute.SetRandomWriteTexture(2, 40);
    EXPECT_EQ(2, block.highestRandomWriteIndex);
    compute.SetRandomWriteTexture(7, 42);
    EXPECT_EQ(7, block.highestRandomWriteIndex);
    compute.SetRandomWriteBuffer(2, 43);
    EXPECT_EQ(7, block.highestRandomWriteIndex);
    EXPECT_EQ(0u, block.randomWriteTextures[2]);
    EXPECT_EQ(43u, block.randomWriteBuffers[2]);
    compute.SetRandomWriteTexture(2, 44);
    EXPECT_EQ(0u, block.randomWriteBuffers[2]);
    EXPECT_TRUE(compute.HasRandomWriteTargets());
    compute.ClearRandomWriteTargets();
    EXPECT_FALSE(compute.HasRandomWriteTargets());
    for (int i = 0; i < kGLRandomWriteTargetCount; ++i)
        EXPECT_EQ(0u, block.randomWriteTextures[i] | block.randomWriteBuffers[i]) << i;
}

// Before a draw a random-write texture is bound as an image with its internal format and stamped
// as written; a buffer takes the binding of the program's buffer parameter at its index.
TEST_F(ComputeOnDriver, RandomWriteTargetsBindBeforeADraw)
{
    CreateTextureIdMap();
    {
        GfxDeviceGLES device;
        device.RegisterNativeTexture(7, 91, 2);
        GLTextureRecord* record = device.FindTextureRecord(7);
        ASSERT_NE(nullptr, record);
        record->internalFormat = GL_RGBA8;
        compute.CreateComputeBuffer(3, 4, 4, 0);
        compute.SetRandomWriteTexture(0, 7);
        compute.SetRandomWriteBuffer(1, 3);
        compute.SetRandomWriteBuffer(2, 3); // no program parameter at index 2
        const GLComputeBufferBinding programBuffers[2] = {{0, 0, -1, -1}, {0, 6, -1, -1}};
        ClearCalls();
        const uint64_t counter = compute.GetBarrierCounter();
        compute.BindRandomWriteTargets(2, programBuffers);
        EXPECT_EQ((std::vector<std::string>{
                      GLCallText("glBindImageTexture", {0, 91, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8}),
                      GLCallText("glBindBufferBase", {GL_SHADER_STORAGE_BUFFER, 6, NameOf(3)})}),
                  Calls());
        EXPECT_EQ(counter + 1, record->writeStamp);
        EXPECT_EQ(counter + 1, compute.FindComputeBuffer(3)->writeStamp);
        // The next draw waits for this one's writes: the buffer's storage barrier comes at its bind, the
    // image's with the flush after the binds.
    ClearCalls();
    compute.BindRandomWriteTargets(2, programBuffers);
    EXPECT_EQ((std::vector<std::string>{Barrier(GL_SHADER_STORAGE_BARRIER_BIT),
                                        Barrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT)}),
              Barriers());
        device.UnregisterNativeTexture(7);
    }
    DestroyNativeTextureMap();
}

TEST_F(ComputeOnDriver, SetComputeUniformChecksElementCountsAndPicksTheSetter)
{
    struct Case
    {
        int type;
        int columns;
        int rows;
        int arraySize;
        size_t bytes;
        const char* setter; // null: nothing set
        uint64_t count;
        const char* message; // "warning", "error" or null
    };
    const Case cases[] = {
        {0, 4, 1, 0, 20, "glProgramUniform4fv", 1, "warning"},
        {0, 4, 1, 0, 12, nullptr, 0, "error"},
        {0, 4, 1, 0, 16, "glProgramUniform4fv", 1, nullptr},
        {0, 1, 1, 3, 12, "glProgramUniform1fv", 3, nullptr},
        {0, 3, 1, 0, 12, "glProgramUniform3fv", 1, nullptr},
        {1, 2, 1, 0, 8, "glProgramUniform2iv", 1, nullptr},
        {2, 1, 1, 0, 4, "glProgramUniform1iv", 1, nullptr},
        {5, 3, 1, 2, 24, "glProgramUniform3uiv", 2, nullptr},
        // Integer matrices: the vector setter of a column, one vector per row of every element.
        {1, 2, 2, 3, 48, "glProgramUniform2iv", 6, nullptr},
        {5, 4, 3, 0, 48, "glProgramUniform4uiv", 3, nullptr},
        {0, 4, 4, 0, 64, "glProgramUniformMatrix4fv", 1, nullptr},
        {0, 3, 3, 2, 72, "glProgramUniformMatrix3fv", 2, nullptr},
        {0, 2, 2, 0, 16, "glProgramUniformMatrix2fv", 1, nullptr},
        {0, 3, 4, 0, 48, "glProgramUniformMatrix3x4fv", 1, nullptr},
        {0, 4, 3, 0, 48, "glProgramUniformMatrix4x3fv", 1, nullptr},
        {0, 2, 4, 0, 32, "glProgramUniformMatrix2x4fv", 1, nullptr},
        {0, 2, 3, 0, 24, "glProgramUniformMatrix2x3fv", 1, nullptr},
        {0, 3, 2, 0, 24, "glProgramUniformMatrix3x2fv", 1, nullptr},
        {0, 4, 2, 2, 64, "glProgramUniformMatrix4x2fv", 2, nullptr},
    };
    const GLComputeProgram program = {33, {1, 1, 1}};
    const std::vector<float> values(32, 1.5f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.columns << "x" << c.rows << " ["
                                        << c.arraySize << "] " << c.bytes << " bytes");
        ClearCalls();
        LogCapture log;
        ComputeShaderParam uniform;
        uniform.name.index = 1;
        uniform.type = c.type;
        uniform.offset = 6;
        uniform.arraySize = c.arraySize;
        uniform.colCount = c.columns;
        uniform.rowCount = c.rows;
        compute.SetComputeUniform(program, uniform, c.bytes, values.data());
        if (c.setter == nullptr)
        {
            EXPECT_TRUE(Calls().empty());
        }
        else
        {
            ASSERT_EQ(1u, GL().Calls().size());
            const RecordedGLCall& call = GL().Calls()[0];
            EXPECT_EQ(c.setter, call.name);
            EXPECT_EQ(33u, call.args[0]);
            EXPECT_EQ(6u, call.args[1]);
            EXPECT_EQ(c.count, call.args[2]);
        }
        if (c.message == nullptr)
        {
            EXPECT_TRUE(log.Entries().empty());
            continue;
        }
        ASSERT_EQ(1u, log.Entries().size());
        const CapturedLogEntry entry = log.Entries()[0];
        if (std::string(c.message) == "warning")
        {
            EXPECT_EQ(kLogTypeWarning, LogTypeForMode(entry.mode));
            EXPECT_EQ("ComputeShader: Trying to set uniform with 5 elements whereas only 4 were expected. The excess "
                      "data is being discarded.",
                      entry.message);
        }
        else
        {
            EXPECT_EQ(kLogTypeError, LogTypeForMode(entry.mode));
            EXPECT_EQ("ComputeShader: Trying to set uniform with 3 elements whereas 4 were expected. Could not set "
                      "uniform.",
                      entry.message);
        }
    }
}

TEST_F(ComputeOnDriver, DispatchMakesTheProgramCurrentAndFlushesDispatchBits)
{
    compute.PendingCheck(kGLBarrierVertexAttribArray, 5);
    compute.PendingCheck(kGLBarrierTextureFetch, 5);
    GLComputeProgram program = {21, {8, 8, 1}};
    ClearCalls();
    compute.DispatchCompute(&program, 4, 2, 1);
    EXPECT_EQ((std::vector<std::string>{GLCallText("glUseProgram", {21}), Barrier(GL_TEXTURE_FETCH_BARRIER_BIT),
                                        GLCallText("glDispatchCompute", {4, 2, 1})}),
              Calls());
    EXPECT_EQ(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, compute.GetPendingBarriers());
    compute.DispatchCompute(nullptr, 1, 1, 1);
    EXPECT_EQ(3u, GL().Calls().size());
}

TEST_F(ComputeOnDriver, ComputeProgramsCompileLinkAndReportOnlyLinkFailures)
{
    const char kernel[] = "layout(local_size_x = 1) in; void main() {}";
    {
        LogCapture log;
        GLComputeProgram* program = compute.CreateComputeProgram(kernel, sizeof(kernel) - 1);
        ASSERT_NE(nullptr, program);
        EXPECT_NE(0u, program->program);
        EXPECT_TRUE(log.Entries().empty());
        const std::vector<std::string> created = CallsNamed("glCreateShader");
        EXPECT_EQ(std::vector<std::string>{GLCallText("glCreateShader", {GL_COMPUTE_SHADER})}, created);
        // The shader goes once the program holds it.
        EXPECT_EQ(1u, CallsNamed("glDeleteShader").size());
        const uint32_t name = program->program;
        ClearCalls();
        compute.DestroyComputeProgram(program);
        EXPECT_EQ(nullptr, program);
        EXPECT_EQ(std::vector<std::string>{GLCallText("glDeleteProgram", {name})}, CallsNamed("glDeleteProgram"));
    }
    {
        linkStatus = GL_FALSE;
        LogCapture log;
        ClearCalls();
        EXPECT_EQ(nullptr, compute.CreateComputeProgram(kernel, sizeof(kernel) - 1));
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("ERROR: Unable to link compute shader!", entries[0].message);
        EXPECT_EQ(kLogTypeError, LogTypeForMode(entries[0].mode));
        EXPECT_EQ(1u, CallsNamed("glDeleteProgram").size());
    }
    {
        compileStatus = GL_FALSE;
        QuietConsole quiet;
        LogCapture log;
        ClearCalls();
        EXPECT_EQ(nullptr, compute.CreateComputeProgram(kernel, sizeof(kernel) - 1));
        EXPECT_TRUE(CallsNamed("glCreateProgram").empty());
        for (const CapturedLogEntry& entry : log.Entries())
            EXPECT_NE("ERROR: Unable to link compute shader!", entry.message);
    }
    compute.Init(*block.stateCache, block, false);
    ClearCalls();
    EXPECT_EQ(nullptr, compute.CreateComputeProgram(kernel, sizeof(kernel) - 1));
    EXPECT_TRUE(Calls().empty());
}
