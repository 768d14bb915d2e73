#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/Testing/ThreadedClientTestSupport.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"
#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace ThreadedClientTestSupport;

namespace
{
class ClientResourceTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallRecordingDevice(); }
    void TearDown() override { RemoveRecordingDevice(); }
};

// What the resource script hands the device; shared by every path so the logs can be compared.
struct ResourceScriptObjects
{
    ResourceScriptObjects() : sheet(ShaderPropertySheet::Create(kMemShader)), subProgram(3, kCode, sizeof(kCode))
    {
        sheet->SetFloat(11, 0.5f);
        sheet->SetFloat(12, 1.5f);
        program.m_DeviceWord = 41;
    }
    ~ResourceScriptObjects() { sheet->Release(); }

    static constexpr uint8_t kCode[4] = {1, 2, 3, 4};
    ShaderPropertySheet* sheet;
    ShaderSubProgram subProgram;
    GpuProgram program{kMemGfxDevice};
    uint8_t uploadRecord[8] = {9, 8, 7, 6, 5, 4, 3, 2};
};

void RunResourceScript(GfxDevice& d, ResourceScriptObjects& o)
{
    d.SetStereoMode(1);
    d.SetShaderPropertiesCopied(*o.sheet);
    d.RegisterNativeTexture(77, 4660, 2);
    d.SetShaderPropertiesShared(*o.sheet);
    d.VRDeviceEvent(5, -6);
    d.AsyncUploadTimeSlice(2, 16, 0);
    d.AsyncUploadWait(77, o.uploadRecord, 9, 4);
    d.UnregisterNativeTexture(77);
    d.DestroySubProgram(&o.subProgram);
    d.DestroyGpuProgram(&o.program);
    d.SetStereoMode(2);
    d.FinishRendering();
}

std::vector<std::string> ExpectedResourceLog(const ResourceScriptObjects& o)
{
    char wait[64];
    snprintf(wait, sizeof(wait), "AsyncUploadWait 77 %08x 9 4", RecordingGfxDevice::Checksum(o.uploadRecord, 8));
    return {"SetStereoMode 1",
            "SetShaderPropertiesCopied 11=0.5 12=1.5",
            "RegisterNativeTexture 77 4660 2",
            "SetShaderPropertiesShared 11=0.5 12=1.5",
            "VRDeviceEvent 5 -6",
            "AsyncUploadTimeSlice 2 16 0",
            wait,
            "UnregisterNativeTexture 77",
            "DestroySubProgram type 3",
            "DestroyGpuProgram word 41",
            "SetStereoMode 2",
            "FinishRendering"};
}

// A variant set dropped on the main thread hands its variants to the client, which destroys them
// on the render thread (command 10037) when it runs threaded, at once through the real device
// otherwise.
TEST_F(ClientResourceTest, ADroppedVariantSetsVariantsDieOnTheRenderThread)
{
    for (const bool threaded : {false, true})
    {
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        RecordingGfxDevice* device = LastRecordingDevice();
        device->destroysVariants.store(true);
        client->SetCurrentGfxDevice();
        ShaderProgram* set = ShaderProgram::Create(2, 1);
        const uint8_t code[3] = {1, 2, 3};
        ShaderKeywordSet keywords;
        set->AddVariant(ShaderSubProgram::Create(nullptr, 6, code, sizeof(code), nullptr, keywords));
        keywords.Enable(9);
        set->AddVariant(ShaderSubProgram::Create(nullptr, 6, code, sizeof(code), nullptr, keywords));
        set->Release();
        client->FinishRendering();
        EXPECT_EQ(2, device->CountLines("DestroySubProgram type 6")) << threaded;
        EXPECT_EQ(threaded, device->variantDestroyedOn != std::this_thread::get_id()) << threaded;
        SetGfxDevice(nullptr);
        DestroyClient(client);
    }
}

TEST_F(ClientResourceTest, ProgramTextureUploadAndEventCallsReachTheRealDeviceInOrderOnEveryPath)
{
    ResourceScriptObjects objects;
    const std::vector<std::string> expected = ExpectedResourceLog(objects);
    {
        RecordingGfxDevice device;
        RunResourceScript(device, objects);
        EXPECT_EQ(expected, device.Lines()) << "directly";
    }
    for (const bool threaded : {false, true})
    {
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        client->FinishRendering();
        const size_t before = LastRecordingDevice()->LineCount();
        RunResourceScript(*client, objects);
        // FinishRendering waited for the render thread: every command has been replayed.
        const std::vector<std::string> lines = LastRecordingDevice()->Lines();
        EXPECT_EQ(expected, std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()))
            << (threaded ? "threaded" : "without thread");
        // The shared sheet's reference taken for the render thread has been dropped again.
        EXPECT_EQ(1, objects.sheet->GetRefCount()) << (threaded ? "threaded" : "without thread");
        DestroyClient(client);
    }
}

// Releases through the client drop the reference where the real device would: after every
// command written before them.
struct TrackedSharedObject : GfxSharedObject
{
    TrackedSharedObject(RecordingGfxDevice* recording, std::atomic<int>* destroyedAfterLines, std::thread::id* thread)
        : device(recording), linesAtDestruction(destroyedAfterLines), destroyingThread(thread)
    {
    }
    ~TrackedSharedObject() override
    {
        linesAtDestruction->store(static_cast<int>(device->LineCount()));
        *destroyingThread = std::this_thread::get_id();
    }
    RecordingGfxDevice* device;
    std::atomic<int>* linesAtDestruction;
    std::thread::id* destroyingThread;
};

TEST_F(ClientResourceTest, SharedObjectsOfEveryKindAreReleasedAfterEveryEarlierCommand)
{
    const struct
    {
        const char* what;
        MemoryLabel label;
        void (*release)(GfxDevice&, GfxSharedObject*);
    } kinds[] = {
        {"vertex data", kMemVertexData, [](GfxDevice& d, GfxSharedObject* o) { d.ReleaseSharedVertexData(o); }},
        {"texture data", kMemTexture, [](GfxDevice& d, GfxSharedObject* o) { d.ReleaseSharedTextureData(o); }},
        {"other object", kMemTempJobAlloc, [](GfxDevice& d, GfxSharedObject* o) { d.ReleaseSharedObject(o); }},
    };
    for (const auto& kind : kinds)
    {
        for (const bool threaded : {false, true})
        {
            GfxDeviceClient* client = CreateClient(threaded);
            ASSERT_NE(nullptr, client);
            RecordingGfxDevice* device = LastRecordingDevice();
            std::atomic<int> linesAtDestruction{-1};
            std::thread::id destroyingThread;
            TrackedSharedObject* object =
                new (AllocateOrEndProcess(sizeof(TrackedSharedObject), alignof(TrackedSharedObject), kind.label,
                                          __FILE__, __LINE__))
                    TrackedSharedObject(device, &linesAtDestruction, &destroyingThread);
            object->AddRef();
            client->FinishRendering();
            const int before = static_cast<int>(device->LineCount());
            client->SetStereoMode(1);
            kind.release(*client, object);
            client->FinishRendering();
            // Two references: the first release only drops one.
            EXPECT_EQ(-1, linesAtDestruction.load()) << kind.what;
            EXPECT_EQ(1, object->GetRefCount()) << kind.what;

            client->SetStereoMode(2);
            kind.release(*client, object);
            client->FinishRendering();
            // Destroyed after the second stereo mode reached the device, before the last finish.
            EXPECT_EQ(before + 3, linesAtDestruction.load()) << kind.what << (threaded ? " threaded" : "");
            if (threaded)
                EXPECT_NE(std::this_thread::get_id(), destroyingThread) << kind.what;
            else
                EXPECT_EQ(std::this_thread::get_id(), destroyingThread) << kind.what;
            DestroyClient(client);
        }
    }
}

// A record of a frame whose last holder may let go on the render thread (a queued draw's buffer):
// its destructor sees that thread's devices and gives its buffer back to the client that made it.
struct BufferHoldingRecord : GfxSharedObject
{
    BufferHoldingRecord(GfxDeviceClient& owner, GfxBuffer* held) : client(owner), buffer(held) {}
    ~BufferHoldingRecord() override
    {
        threadDevice.store(GetGfxDevice());
        threadOrMainDevice.store(GetGfxDeviceForThreadOrMain());
        client.DeleteBuffer(buffer);
    }
    GfxDeviceClient& client;
    GfxBuffer* buffer;
    static inline std::atomic<GfxDevice*> threadDevice{nullptr};
    static inline std::atomic<GfxDevice*> threadOrMainDevice{nullptr};
};

BufferHoldingRecord* NewBufferHoldingRecord(GfxDeviceClient& client, GfxBuffer* buffer)
{
    return new (AllocateOrEndProcess(sizeof(BufferHoldingRecord), alignof(BufferHoldingRecord), kMemTempJobAlloc,
                                     __FILE__, __LINE__)) BufferHoldingRecord(client, buffer);
}

// A threaded client with a vertex buffer the render thread has made, and the line the recording
// device writes when it deletes the real buffer behind it.
struct ClientWithABuffer
{
    GfxDeviceClient* client = CreateClient(true);
    RecordingGfxDevice* device = LastRecordingDevice();
    GfxBuffer* buffer = nullptr;
    std::string deletion;

    ClientWithABuffer()
    {
        if (client == nullptr)
            return;
        buffer = client->CreateVertexBuffer();
        client->FinishRendering();
        const auto* real =
            static_cast<const RecordingGfxDevice::RecordedBuffer*>(static_cast<ClientGfxBuffer*>(buffer)->m_RealBuffer);
        deletion = "DeleteBuffer buffer" + std::to_string(real != nullptr ? real->id : -1);
    }
};

// The ring has one writer. The render thread answers the real device for itself, and a buffer
// deleted on a thread other than the client's own (the render thread letting go of a frame's
// record, a job) is deleted by the client's thread at its next frame; on that thread it goes at once.
TEST_F(ClientResourceTest, TheRenderThreadAnswersTheRealDeviceAndBuffersDeletedOffTheClientsThreadGoThroughIt)
{
    enum Where
    {
        kClientThread,
        kJobThread,
        kRenderThread,
    };
    const struct
    {
        const char* what;
        Where where;
        int deletedBeforeTheFrame;
    } cases[] = {
        {"the client's own thread", kClientThread, 1},
        {"a job's thread", kJobThread, 0},
        {"the render thread", kRenderThread, 0},
    };
    for (const auto& c : cases)
    {
        const ClientWithABuffer made;
        ASSERT_NE(nullptr, made.client);
        GfxDeviceClient* client = made.client;
        RecordingGfxDevice* device = made.device;
        GfxBuffer* buffer = made.buffer;
        const std::string& deletion = made.deletion;
        BufferHoldingRecord::threadDevice.store(nullptr);
        BufferHoldingRecord::threadOrMainDevice.store(nullptr);
        if (c.where == kClientThread)
            client->DeleteBuffer(buffer);
        else if (c.where == kJobThread)
            std::thread([&] { client->DeleteBuffer(buffer); }).join();
        else
            client->ReleaseSharedObject(NewBufferHoldingRecord(*client, buffer));
        client->FinishRendering();
        if (c.where == kRenderThread)
        {
            EXPECT_EQ(device, BufferHoldingRecord::threadDevice.load());
            EXPECT_EQ(device, BufferHoldingRecord::threadOrMainDevice.load());
        }
        EXPECT_EQ(c.deletedBeforeTheFrame, device->CountLines(deletion)) << c.what;
        client->BeginFrame();
        client->FinishRendering();
        EXPECT_EQ(1, device->CountLines(deletion)) << c.what;
        // The next frame deletes nothing more.
        client->EndFrame();
        client->BeginFrame();
        client->FinishRendering();
        EXPECT_EQ(1, device->CountLines(deletion)) << c.what;
        DestroyClient(client);
    }
}

// A record the render thread lets go of while the client goes still gives its buffer back before
// the real device goes.
TEST_F(ClientResourceTest, ABufferTheRenderThreadLetsGoOfWhileTheClientGoesIsDeletedBeforeTheRealDevice)
{
    const ClientWithABuffer made;
    ASSERT_NE(nullptr, made.client);
    int deletionsAtTheEnd = -1;
    made.device->onDestroyed = [&] { deletionsAtTheEnd = made.device->CountLines(made.deletion); };
    made.client->ReleaseSharedObject(NewBufferHoldingRecord(*made.client, made.buffer));
    DestroyClient(made.client);
    EXPECT_EQ(1, deletionsAtTheEnd);
}

// A pass binds the values its sheet held at the call, on every path: the client resolves them
// before the render thread runs, so a sheet changed afterwards does not reach the earlier bind.
TEST_F(ClientResourceTest, PassShadersBindTheValuesOfTheirCallOnEveryPathAndKeepTheProgramKinds)
{
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemShader);
    GpuProgramParameters layout(kMemShader);
    layout.AddVectorParam(21, 0, 1, 0, 4, -1, nullptr);
    layout.AddVectorParam(22, 1, 1, 0, 4, -1, nullptr);
    layout.MakeReady();
    ShaderSubProgram vertex(3, nullptr, 0);
    ShaderSubProgram fragment(3, nullptr, 0);
    ShaderSubProgram withoutLayout(3, nullptr, 0);
    ShaderSubProgram withoutProgram(3, nullptr, 0);
    ShaderSubProgram last(3, nullptr, 0);
    const std::pair<ShaderSubProgram*, int> words[] = {{&vertex, 7}, {&fragment, 9}, {&withoutLayout, 13}, {&last, 11}};
    for (const auto& [sub, word] : words)
    {
        GpuProgram* program = new (AllocateOrEndProcess(sizeof(GpuProgram), alignof(GpuProgram), kMemGfxDevice,
                                                        __FILE__, __LINE__)) GpuProgram(kMemGfxDevice);
        program->m_DeviceWord = word;
        sub->SetGpuProgram(program);
    }
    // The first and the last stage with values, one with a program and no layout, one with a
    // layout and no program.
    GfxPassPrograms pass = {};
    pass.subPrograms[0] = &vertex;
    pass.parameters[0] = &layout;
    pass.subPrograms[1] = &fragment;
    pass.parameters[1] = &layout;
    pass.subPrograms[2] = &withoutLayout;
    pass.subPrograms[3] = &withoutProgram;
    pass.parameters[3] = &layout;
    pass.subPrograms[5] = &last;
    pass.parameters[5] = &layout;

    auto script = [&](GfxDevice& d) {
        const float first[4] = {1, 2, 3, 4};
        const float second[4] = {5, 6, 7, 8};
        sheet->SetVector(21, first);
        sheet->SetVector(22, first);
        SetPassShaders(d, pass, sheet, nullptr);
        sheet->SetVector(21, second);
        SetPassShaders(d, pass, sheet, nullptr);
        d.FinishRendering();
    };
    std::vector<std::string> direct;
    {
        RecordingGfxDevice device;
        script(device);
        for (const std::string& line : device.Lines())
        {
            if (line.rfind("SetShaders", 0) == 0)
                direct.push_back(line);
        }
    }
    ASSERT_EQ(2u, direct.size());
    EXPECT_NE(direct[0], direct[1]);
    EXPECT_EQ(0u, direct[0].find("SetShaders 0:7:")) << direct[0];
    EXPECT_NE(std::string::npos, direct[0].find(" 1:9:")) << direct[0];
    // No layout binds no values.
    EXPECT_NE(std::string::npos, direct[0].find(" 2:13:00000000 5:11:")) << direct[0];
    EXPECT_EQ(std::string::npos, direct[0].find(" 5:11:00000000")) << direct[0];
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "without thread");
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        script(*client);
        std::vector<std::string> lines;
        for (const std::string& line : LastRecordingDevice()->Lines())
        {
            if (line.rfind("SetShaders", 0) == 0)
                lines.push_back(line);
        }
        EXPECT_EQ(direct, lines);
        EXPECT_TRUE(client->IsShaderActive(0));
        EXPECT_TRUE(client->IsShaderActive(1));
        EXPECT_TRUE(client->IsShaderActive(2));
        EXPECT_FALSE(client->IsShaderActive(3));
        EXPECT_FALSE(client->IsShaderActive(4));
        EXPECT_TRUE(client->IsShaderActive(5));
        DestroyClient(client);
    }
    sheet->Release();
}

// A program is made by the thread that owns the real device, from a copy of the source, and is
// there when the call returns: threaded, the caller waits for the render thread (also while a
// list is recorded, which the creation does not enter).
TEST_F(ClientResourceTest, AProgramIsMadeOnTheRealDevicesThreadBeforeTheCallReturns)
{
    const struct
    {
        bool threaded;
        bool recording;
    } cases[] = {{false, false}, {true, false}, {true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "threaded " << c.threaded << " recording " << c.recording);
        GfxDeviceClient* client = CreateClient(c.threaded);
        ASSERT_NE(nullptr, client);
        RecordingGfxDevice* device = LastRecordingDevice();
        client->FinishRendering();
        if (c.recording)
        {
            ASSERT_TRUE(client->BeginRecording());
        }
        std::vector<uint8_t> source = {0x10, 0x20, 0x30, 0x40, 0x50};
        GpuProgramCreateOutput output;
        GpuProgram* program = client->CreateGpuProgram(4, source.data(), source.size(), output);
        // The caller may reuse its source at once.
        source.assign(5, 0);
        ASSERT_NE(nullptr, program);
        EXPECT_EQ(1714241951, program->m_DeviceWord);
        EXPECT_EQ(1, device->CountLines("CreateGpuProgram 4 5 662d419f"));
        EXPECT_EQ(c.threaded, std::this_thread::get_id() != device->programThread);
        if (c.recording)
        {
            GfxDisplayList* list = nullptr;
            EXPECT_TRUE(client->EndRecording(&list, nullptr));
            if (list != nullptr)
                list->Release();
        }
        client->FinishRendering();
        EXPECT_EQ(1, device->CountLines("CreateGpuProgram "));
        GpuProgram::Destroy(program);
        DestroyClient(client);
    }
}

// The ring has one writer. A thread that does not use the client (it did not make it) gets its
// program from the render thread without writing a byte into the ring, whether the thread using
// the client is idle or writing commands at the same time.
TEST_F(ClientResourceTest, AThreadNotUsingTheClientGetsItsProgramWithoutWritingTheRing)
{
    const int kViewports = 20000;
    for (const bool clientBusy : {false, true})
    {
        SCOPED_TRACE(clientBusy ? "client writing meanwhile" : "client idle");
        GfxDeviceClient* client = CreateClient(true);
        ASSERT_NE(nullptr, client);
        RecordingGfxDevice* device = LastRecordingDevice();
        client->FinishRendering();
        const uint32_t published = client->GetCurrentStream()->GetPublishedWritePosition();
        GpuProgram* program = nullptr;
        std::atomic<bool> done{false};
        std::thread other([&] {
            const uint8_t source[5] = {0x10, 0x20, 0x30, 0x40, 0x50};
            GpuProgramCreateOutput output;
            program = client->CreateGpuProgram(4, source, sizeof(source), output);
            done.store(true);
        });
        if (clientBusy)
        {
            for (int i = 0; i < kViewports; ++i)
            {
                client->SetViewport(GfxRectInt{i, 1, 2, 3});
                if ((i & 255) == 255)
                    client->GetCurrentStream()->FlushWrite();
            }
        }
        else
        {
            while (!done.load())
                std::this_thread::yield();
            EXPECT_EQ(published, client->GetCurrentStream()->GetPublishedWritePosition());
            EXPECT_EQ(published, client->GetCurrentStream()->GetWriteOffset());
        }
        other.join();
        ASSERT_NE(nullptr, program);
        EXPECT_EQ(1714241951, program->m_DeviceWord);
        client->FinishRendering();
        EXPECT_EQ(1, device->CountLines("CreateGpuProgram 4 5 662d419f"));
        EXPECT_NE(std::this_thread::get_id(), device->programThread);
        if (clientBusy)
        {
            // Every command arrived whole and in order: nothing was interleaved into them.
            std::vector<std::string> viewports;
            for (const std::string& line : device->Lines())
            {
                if (line.rfind("SetViewport ", 0) == 0)
                    viewports.push_back(line);
            }
            ASSERT_EQ(static_cast<size_t>(kViewports), viewports.size());
            for (int i = 0; i < kViewports; i += 997)
                EXPECT_EQ("SetViewport " + std::to_string(i) + " 1 2 3", viewports[static_cast<size_t>(i)]);
        }
        GpuProgram::Destroy(program);
        DestroyClient(client);
    }
}

// What the real device wrote into the caller's kernel and lists while the caller waited.
struct ResolvedCompute
{
    uint32_t threadGroupX = 0;
    size_t constantBufferCount = 0;
    int32_t constantBufferSize = 0;
    int32_t looseOffset = 0;
};

// Compute programs and constant buffers are made by the real device and named to the caller by
// the client at once; every later call reaches the real device with the real objects.
void RunComputeScript(GfxDevice& d, ResolvedCompute& resolved)
{
    const uint8_t code[6] = {1, 2, 3, 4, 5, 6};
    ComputeProgramHandle program = d.CreateComputeProgram(code, sizeof(code));
    EXPECT_TRUE(program.IsValid());
    const uint32_t sizes[3] = {16, 32, 64};
    ComputeBufferID ids[3] = {};
    d.CreateComputeConstantBuffers(3, sizes, ids);
    EXPECT_NE(0u, ids[0]);
    EXPECT_NE(ids[0], ids[1]);
    const uint8_t data[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    const uint32_t updateSizes[2] = {16, 32};
    const uint32_t offsets[2] = {0, 16};
    const int32_t bindPoints[2] = {0, -1};
    d.UpdateComputeConstantBuffers(2, ids, 3, sizeof(data), data, updateSizes, offsets, bindPoints);
    d.SetComputeProgram(program);
    // A loose uniform reaches the real device with the real program.
    ComputeShaderParam uniform;
    uniform.name.index = 7;
    uniform.type = 3;
    uniform.offset = 2;
    uniform.colCount = 4;
    uniform.rowCount = 1;
    d.SetComputeUniform(program, uniform, sizeof(data), data);
    ComputeShaderKernel kernel;
    kernel.name.index = 41;
    dynamic_array<ComputeShaderCB> constantBuffers(kMemTest);
    dynamic_array<ComputeShaderParam> looseParams(kMemTest);
    d.ResolveComputeProgramResources(program, kernel, constantBuffers, looseParams, true);
    resolved = ResolvedCompute{kernel.threadGroupSize[0], constantBuffers.size(),
                               constantBuffers.empty() ? 0 : constantBuffers[0].byteSize,
                               looseParams.empty() ? 0 : looseParams[0].offset};
    // The sections are copied when the call is made: what the caller changes afterwards never
    // reaches the device.
    TextureID textureIds[2] = {11, 12};
    int32_t textureDimensions[2] = {2, 3};
    int32_t textureBindPoints[2] = {0, 5};
    uint32_t samplers[1] = {(4u << 16) | 2u};
    ComputeBufferID inIds[1] = {9};
    int32_t inBindPoints[1] = {3};
    ComputeBufferCounter inCounters[1] = {ComputeBufferCounter{1, 8}};
    ComputeBufferID outIds[2] = {21, 0};
    TextureID outTextures[2] = {0, 13};
    int32_t outDimensions[2] = {2, 5};
    uint32_t outBindPoints[2] = {1, 0x80000002u};
    ComputeBufferCounter outCounters[2] = {ComputeBufferCounter{0, 4}, ComputeBufferCounter{}};
    ComputeResourceSections sections;
    sections.textureCount = 2;
    sections.textureIds = textureIds;
    sections.textureDimensions = textureDimensions;
    sections.textureBindPoints = textureBindPoints;
    sections.builtinSamplerCount = 1;
    sections.builtinSamplers = samplers;
    sections.inBufferCount = 1;
    sections.inBufferIds = inIds;
    sections.inBufferBindPoints = inBindPoints;
    sections.inBufferCounters = inCounters;
    sections.outCount = 2;
    sections.outBufferIds = outIds;
    sections.outTextureIds = outTextures;
    sections.outTextureDimensions = outDimensions;
    sections.outBindPoints = outBindPoints;
    sections.outBufferCounters = outCounters;
    d.SetComputeResources(sections);
    textureIds[0] = 99;
    outIds[0] = 99;
    d.DispatchComputeProgram(program, 1, 2, 3);
    d.DispatchComputeProgramIndirect(program, 9, 16);
    d.DestroyComputeConstantBuffers(3, ids);
    d.DestroyComputeProgram(program);
    EXPECT_FALSE(program.IsValid());
    d.FinishRendering();
}

TEST_F(ClientResourceTest, ComputeProgramsAndConstantBuffersReachTheRealDeviceAsItsOwnObjectsOnEveryPath)
{
    // Checksums of the code and the constant data, worked out apart from the code.
    const std::vector<std::string> expected = {
        "CreateComputeProgram 03d252aa -> object1",
        "CreateComputeConstantBuffers 16->500 32->501 64->502",
        "UpdateComputeConstantBuffers 500/16/0/0 501/32/16/-1 3 8 8b8a8c25",
        "SetComputeProgram object1",
        "SetComputeUniform object1 7 3 2 0 4 1 8 8b8a8c25",
        "ResolveComputeProgramResources object1 41 1 1",
        "SetComputeResources t11/2/0 t12/3/5 s262146 i9/3/1:8 o21/0/2/1/0:4 o0/13/5/2147483650/0:0",
        "DispatchComputeProgram object1 1 2 3",
        "DispatchComputeProgramIndirect object1 9 16",
        "DestroyComputeConstantBuffers 500 501 502",
        "DestroyComputeProgram object1",
        "FinishRendering",
    };
    // The device's answers, made up from the kernel's name index 41.
    const auto expectResolved = [](const ResolvedCompute& resolved) {
        EXPECT_EQ(42u, resolved.threadGroupX);
        EXPECT_EQ(1u, resolved.constantBufferCount);
        EXPECT_EQ(41 * 16, resolved.constantBufferSize);
        EXPECT_EQ(43, resolved.looseOffset);
    };
    {
        RecordingGfxDevice device;
        ResolvedCompute resolved;
        RunComputeScript(device, resolved);
        EXPECT_EQ(expected, device.Lines()) << "directly";
        expectResolved(resolved);
    }
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "without thread");
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        client->FinishRendering();
        const size_t before = LastRecordingDevice()->LineCount();
        ResolvedCompute resolved;
        RunComputeScript(*client, resolved);
        // The kernel and the lists were rewritten before the call returned.
        expectResolved(resolved);
        const std::vector<std::string> lines = LastRecordingDevice()->Lines();
        EXPECT_EQ(expected, std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()));
        // Null programs are refused without a word to the device.
        ComputeProgramHandle none;
        client->DestroyComputeProgram(none);
        client->SetComputeProgram(none);
        client->DispatchComputeProgram(none, 1, 1, 1);
        client->FinishRendering();
        EXPECT_EQ(expected.size() + 1, LastRecordingDevice()->LineCount() - before);
        DestroyClient(client);
    }
}

// A compute program the real device refuses is no program to the caller once the render thread
// has answered, so that a kernel is refused at its dispatch as on the direct device. A list being
// recorded gets its record at once; the refusal then shows only when the list plays.
TEST_F(ClientResourceTest, AComputeProgramTheRealDeviceRefusesGetsNoHandleUnlessAListIsRecorded)
{
    const struct
    {
        bool threaded;
        bool recording;
        bool valid;
    } cases[] = {{false, false, false}, {true, false, false}, {true, true, true}};
    const uint8_t code[3] = {7, 8, 9};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "threaded " << c.threaded << " recording " << c.recording);
        GfxDeviceClient* client = CreateClient(c.threaded);
        ASSERT_NE(nullptr, client);
        LastRecordingDevice()->refusesComputePrograms = true;
        client->FinishRendering();
        if (c.recording)
        {
            ASSERT_TRUE(client->BeginRecording());
        }
        ComputeProgramHandle program = client->CreateComputeProgram(code, sizeof(code));
        EXPECT_EQ(c.valid, program.IsValid());
        if (c.recording)
        {
            // The list plays at once and, holding a creation, is not kept.
            GfxDisplayList* list = nullptr;
            EXPECT_FALSE(client->EndRecording(&list, nullptr));
            EXPECT_EQ(nullptr, list);
        }
        client->DestroyComputeProgram(program);
        client->FinishRendering();
        EXPECT_EQ(1, LastRecordingDevice()->CountLines("CreateComputeProgram "));
        DestroyClient(client);
    }
}

} // namespace

namespace
{
// A clone is an allocation command and a copy of the description. Once the allocation is published
// (the ring is flushed whenever it fills), the render thread fills the clone's real surface while
// the client copies the rest: the copy must leave the real surface alone. Every other clone here
// has its allocation published before the copy.
TEST_F(ClientResourceTest, EveryCloneKeepsTheRealSurfaceItsAllocationMade)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    client->SetCurrentGfxDevice();
    RenderSurfaceHandle source = client->CreateRenderColorSurface(4343, 64, 32, 1, 1, 2, 7, 0);
    client->FinishRendering();
    ASSERT_NE(nullptr, RealSurfaceOf(source));
    const int copiesBefore = device->CountLines("CopyRenderSurfaceDesc");
    constexpr int kClones = 200;
    std::vector<RenderSurfaceHandle> clones;
    for (int i = 0; i < kClones; ++i)
    {
        if (i % 2 == 0)
        {
            clones.push_back(client->CloneRenderSurface(source));
            continue;
        }
        RenderSurfaceBase* clone = client->AllocRenderSurface(true);
        client->Flush();
        client->CopyRenderSurfaceDesc(clone, source);
        clones.push_back(clone);
    }
    client->FinishRendering();
    std::vector<RenderSurfaceBase*> reals;
    for (RenderSurfaceHandle clone : clones)
    {
        EXPECT_EQ(64, clone->width);
        reals.push_back(RealSurfaceOf(clone));
    }
    for (size_t i = 0; i < reals.size(); ++i)
    {
        EXPECT_NE(nullptr, reals[i]) << "clone " << i;
        EXPECT_NE(RealSurfaceOf(source), reals[i]) << "clone " << i;
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(reals[j], reals[i]) << "clones " << j << " and " << i;
    }
    // The render thread copied each description onto each clone's own real surface.
    EXPECT_EQ(kClones, device->CountLines("CopyRenderSurfaceDesc") - copiesBefore);
    for (RenderSurfaceHandle clone : clones)
        client->DestroyRenderSurface(clone);
    client->DestroyRenderSurface(source);
    client->FinishRendering();
    SetGfxDevice(nullptr);
    DestroyClient(client);
}
} // namespace

namespace
{
// Holds the render thread inside a plug-in callback until the test lets it go, so that the client
// goes on with what it asked for after the callback before the render thread has read it.
std::atomic<bool> g_RenderThreadReleased{false};

void HoldTheRenderThreadUntilReleased(int)
{
    while (!g_RenderThreadReleased.load())
        std::this_thread::yield();
}

// A new render texture is activated at once, and its activation takes the surface's load action
// and store hint while the render thread has yet to make the surface. The real surface is made
// from the description as the client asked for it, and a failure marks the real surface alone:
// the client's record is the main thread's.
TEST_F(ClientResourceTest, ASurfaceIsMadeFromItsDescriptionAtTheCallAndAFailureMarksOnlyTheRealSurface)
{
    enum Kind
    {
        kColor,
        kDepth,
        kAlias,
    };
    const struct
    {
        Kind kind;
        int format;
        bool fails;
    } cases[] = {{kColor, 7, false}, {kColor, 9, true}, {kDepth, 3, false}, {kDepth, 9, true}, {kAlias, 0, false}};
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    device->failingFormat = 9;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " format " << c.format);
        RenderSurfaceBase* surface = client->AllocRenderSurface(c.kind != kDepth);
        surface->textureID = 4343;
        surface->width = 64;
        surface->height = 32;
        surface->flags = 0x100;
        surface->loadAction = kLoadActionDontCare;
        surface->storeHint = 1;
        g_RenderThreadReleased.store(false);
        client->IssuePluginEventCallback(&HoldTheRenderThreadUntilReleased, 0);
        if (c.kind == kColor)
            EXPECT_TRUE(client->CreateColorSurfacePlatform(surface, c.format));
        else if (c.kind == kDepth)
            EXPECT_TRUE(client->CreateDepthSurfacePlatform(surface, c.format));
        else
            client->AliasRenderSurfacePlatform(surface, 77);
        client->Flush();
        // The activation, while the render thread is held before the creation.
        surface->loadAction = kLoadActionKeep;
        surface->storeHint = 0;
        surface->flags = 0x200;
        g_RenderThreadReleased.store(true);
        client->FinishRendering();

        const RenderSurfaceBase* real = RealSurfaceOf(surface);
        ASSERT_NE(nullptr, real);
        EXPECT_EQ(4343u, real->textureID);
        EXPECT_EQ(64, real->width);
        EXPECT_EQ(kLoadActionDontCare, real->loadAction);
        EXPECT_EQ(1, real->storeHint);
        EXPECT_EQ(c.fails ? 0x100u | kSurfaceCreateFailed : 0x100u, real->flags);
        EXPECT_EQ(0x200u, surface->flags);
        EXPECT_EQ(kLoadActionKeep, surface->loadAction);
        client->DestroyRenderSurface(surface);
    }
    client->FinishRendering();
    DestroyClient(client);
}

// What the render thread's sleeps showed of the programs still waiting.
std::atomic<int> g_SleepsWithProgramsWaiting{0};
void NoteProgramsWaitingAtSleep(bool programsWaiting)
{
    if (programsWaiting)
        ++g_SleepsWithProgramsWaiting;
}

// While the client holds the device the render thread has let its context go: a program another
// thread asks for meanwhile waits for the hand-back and is then made on the render thread.
TEST_F(ClientResourceTest, AProgramAskedForWhileTheClientHoldsTheDeviceIsMadeAfterTheHandBack)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    client->FinishRendering();
    g_SleepsWithProgramsWaiting.store(0);
    GfxDeviceWorker::SetSleepObserver(&NoteProgramsWaitingAtSleep);
    client->AcquireThreadOwnership();
    GpuProgram* program = nullptr;
    std::atomic<bool> done{false};
    std::thread::id renderThread;
    std::thread other([&] {
        const uint8_t source[5] = {0x10, 0x20, 0x30, 0x40, 0x50};
        GpuProgramCreateOutput output;
        program = client->CreateGpuProgram(4, source, sizeof(source), output);
        done.store(true);
    });
    // The render thread either makes the program at once or goes back to sleep leaving it queued.
    while (!done.load() && g_SleepsWithProgramsWaiting.load() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(done.load()) << "the program was made while the client held the device";
    EXPECT_EQ(0, device->CountLines("CreateGpuProgram "));
    client->ReleaseThreadOwnership();
    other.join();
    GfxDeviceWorker::SetSleepObserver(nullptr);
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(1714241951, program->m_DeviceWord);
    EXPECT_EQ(1, device->CountLines("CreateGpuProgram 4 5 662d419f"));
    EXPECT_NE(std::this_thread::get_id(), device->programThread);
    EXPECT_EQ(0, device->programsMadeWithoutContext.load());
    GpuProgram::Destroy(program);
    DestroyClient(client);
}

// A program queued on the render thread just before the commands that end in a hand-over, so that
// the ring does not run dry before it: in one of 128 rounds the hand-over is the command after
// which the loop publishes its read position and serves the queue.
struct QueuedAtTheHandOver
{
    GfxDeviceWorker* worker = nullptr;
    GpuProgramCreateOutput output;
    GpuProgram* program = nullptr;
    GfxProgramCreationRequest* request = nullptr;
};
QueuedAtTheHandOver g_Queued;

void QueueAProgramFromTheRenderThread(int)
{
    const uint8_t source[5] = {0x10, 0x20, 0x30, 0x40, 0x50};
    g_Queued.request->programType = 4;
    g_Queued.request->source.assign(source, source + sizeof(source));
    g_Queued.request->output = &g_Queued.output;
    g_Queued.request->result = &g_Queued.program;
    ASSERT_TRUE(g_Queued.worker->QueueProgramCreation(g_Queued.request));
}

TEST_F(ClientResourceTest, NoRoundOfCommandsEndingInAHandOverHasAProgramMadeWithoutTheContext)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    g_Queued.worker = client->GetWorker();
    client->FinishRendering();
    // Every two rounds count an odd number of commands in the loop (one round writes a viewport
    // more), so that the even rounds' hand-over takes each of the 128 places in turn.
    constexpr int kRounds = 2 * GfxDeviceWorker::kReleaseEveryCommands;
    int made = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        GfxProgramCreationRequest request;
        g_Queued.request = &request;
        g_Queued.program = nullptr;
        client->IssuePluginEventCallback(&QueueAProgramFromTheRenderThread, 0);
        for (int i = 0; i < round % 2; ++i)
            client->SetViewport(GfxRectInt{round, i, 1, 1});
        client->AcquireThreadOwnership();
        client->ReleaseThreadOwnership();
        request.done.WaitForSignal();
        ASSERT_NE(nullptr, g_Queued.program) << "round " << round;
        GpuProgram::Destroy(g_Queued.program);
        ++made;
        client->FinishRendering();
        if (device->programsMadeWithoutContext.load() != 0)
        {
            ADD_FAILURE() << "round " << round << ": a program was made on the render thread while the client held the device";
            break;
        }
    }
    EXPECT_EQ(made, device->CountLines("CreateGpuProgram 4 5 662d419f"));
    DestroyClient(client);
}

// A real device out of surface memory hands out no surface: the client's record stays usable, and
// a description copy to or from it does not reach the real device, which has nothing to copy.
TEST_F(ClientResourceTest, ADescriptionCopyTouchesNoSurfaceTheRealDeviceCouldNotAllocate)
{
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "without thread");
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        RecordingGfxDevice* device = LastRecordingDevice();
        RenderSurfaceBase* first = client->AllocRenderSurface(true);
        RenderSurfaceBase* second = client->AllocRenderSurface(true);
        client->FinishRendering();
        device->refusesSurfaces.store(true);
        RenderSurfaceBase* refused = client->AllocRenderSurface(true);
        client->FinishRendering();
        device->refusesSurfaces.store(false);
        ASSERT_NE(nullptr, RealSurfaceOf(first));
        ASSERT_NE(nullptr, RealSurfaceOf(second));
        ASSERT_EQ(nullptr, RealSurfaceOf(refused));
        first->width = 64;
        client->CopyRenderSurfaceDesc(refused, first);
        client->CopyRenderSurfaceDesc(second, refused);
        client->FinishRendering();
        EXPECT_EQ(0, device->CountLines("CopyRenderSurfaceDesc"));
        // The client's own record took each description.
        EXPECT_EQ(64, refused->width);
        EXPECT_EQ(64, second->width);
        client->CopyRenderSurfaceDesc(second, first);
        client->FinishRendering();
        EXPECT_EQ(1, device->CountLines("CopyRenderSurfaceDesc surface2 surface1"));
        for (RenderSurfaceBase* surface : {first, second, refused})
            client->DeallocRenderSurface(surface);
        client->FinishRendering();
        EXPECT_EQ(2, device->CountLines("DeallocRenderSurface"));
        DestroyClient(client);
    }
}

// Data of any length travels in whole words: the padding after data of 1 to 7 bytes is the data's
// own, and neither the data nor the command around it changes on its way; none is none. The render thread is
// held while the uploads are written, so none is read before the next is written.
TEST_F(ClientResourceTest, UploadsOfEveryLengthArriveWholeWithTheirCommandOnEveryPath)
{
    const uint8_t pixels[8] = {0x91, 0x82, 0x73, 0x64, 0x55, 0x46, 0x37, 0x28};
    auto script = [&](GfxDevice& d) {
        for (int size = 0; size <= 7; ++size)
        {
            d.UploadTextureSubData2D(30, pixels, size, size, 1, 2, 3, 4, 0x01020304, 0x05060708);
            d.UploadTexture2D(31, 2, pixels, size, 1, 1, 4, 1, 0, 7, 1);
            d.UploadTextureCube(32, pixels, size, size, 1, 4, 1, 0, 0);
            d.UploadTexture3D(33, pixels, size, 1, 1, 1, 4, 1, 0);
        }
        d.SetViewport(GfxRectInt{1, 2, 3, 4});
    };
    std::vector<std::string> direct;
    {
        RecordingGfxDevice device;
        script(device);
        direct = device.Lines();
    }
    ASSERT_EQ(33u, direct.size());
    EXPECT_EQ(0u, direct[12].find("UploadTextureSubData2D 30 3 ")) << direct[12];
    EXPECT_NE(std::string::npos, direct[12].find(" 3 1 2 3 4 16909060 84281096")) << direct[12];
    EXPECT_EQ(0u, direct[7].find("UploadTexture3D 33 1 ")) << direct[7];
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "without thread");
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        RecordingGfxDevice* device = LastRecordingDevice();
        g_RenderThreadReleased.store(!threaded);
        client->IssuePluginEventCallback(&HoldTheRenderThreadUntilReleased, 0);
        script(*client);
        g_RenderThreadReleased.store(true);
        client->FinishRendering();
        std::vector<std::string> lines = device->Lines();
        // The hold's line first, the finish last.
        ASSERT_EQ(direct.size() + 2, lines.size());
        EXPECT_EQ(direct, std::vector<std::string>(lines.begin() + 1, lines.end() - 1));
        DestroyClient(client);
    }
}
} // namespace
namespace
{
// A name or a table larger than the whole ring cannot travel: it is refused with a line on each
// side and arrives as none, and the commands after it arrive as written. One that fits arrives
// whole.
TEST_F(ClientResourceTest, ANameOrTableLargerThanTheRingArrivesAsNoneAndTheNextCommandsArrive)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    const std::string fits(5 * 1024 * 1024, 'f');
    const std::string tooLong(9 * 1024 * 1024, 't');
    std::vector<GfxTextureBinding> bindings(800000, GfxTextureBinding{0, 1, 11});
    LogCapture log;
    client->SetTextureName(5, fits.c_str());
    client->SetTextureName(6, tooLong.c_str());
    client->SetViewport(GfxRectInt{1, 2, 3, 4});
    client->SetTextures(0, static_cast<int>(bindings.size()), bindings.data());
    client->SetViewport(GfxRectInt{5, 6, 7, 8});
    client->FinishRendering();
    const std::vector<std::string> lines = device->Lines();
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ(0u, lines[0].find("SetTextureName 5 'ffff")) << lines[0].substr(0, 40);
    EXPECT_EQ("SetTextureName 6 '(null)'", lines[1]);
    EXPECT_EQ("SetViewport 1 2 3 4", lines[2]);
    EXPECT_EQ("SetTextures 0 0 00000000", lines[3]);
    EXPECT_EQ("SetViewport 5 6 7 8", lines[4]);
    EXPECT_EQ(2, log.Count("A command stream reservation of 9437188 bytes is larger than the ring of 8388608 bytes"));
    EXPECT_EQ(2, log.Count("A command stream reservation of 9600000 bytes is larger than the ring of 8388608 bytes"));
    EXPECT_EQ(4u, log.Entries().size());
    DestroyClient(client);
}
} // namespace
