#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/GfxDisplayList.h"
#include "Runtime/GfxDevice/Threaded/Testing/ThreadedClientTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

using namespace ThreadedClientTestSupport;

namespace
{
// Each case runs on a client without thread and on a threaded one.
class GfxDisplayListTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        InstallRecordingDevice();
        client = CreateClient(GetParam());
        ASSERT_NE(nullptr, client);
        device = LastRecordingDevice();
        client->SetCurrentGfxDevice();
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        DestroyClient(client);
        RemoveRecordingDevice();
    }
    // Waits until the render thread has replayed everything written so far.
    void Sync() { client->FinishRendering(); }
    int Lines(const char* prefix)
    {
        Sync();
        return device->CountLines(prefix) ;
    }
    uint32_t RecordingOffset() { return client->GetCurrentRecordingContext().stream->GetWriteOffset(); }

    GfxDeviceClient* client = nullptr;
    RecordingGfxDevice* device = nullptr;
};

Matrix4x4f ListMatrix(float start)
{
    float elements[16];
    for (int i = 0; i < 16; ++i)
        elements[i] = start * 10.0f + static_cast<float>(i);
    return Matrix4x4f(elements);
}

std::string MatrixLine(const char* command, const Matrix4x4f& matrix)
{
    char line[64];
    snprintf(line, sizeof(line), "%s %08x", command, RecordingGfxDevice::Checksum(&matrix, sizeof(matrix)));
    return line;
}

TEST_P(GfxDisplayListTest, ARecordingOfStateChangesPlaysOnceAtItsEndAndAgainOnEveryCall)
{
    ASSERT_TRUE(client->BeginRecording());
    EXPECT_FALSE(client->BeginRecording());
    client->SetViewport(GfxRectInt{1, 2, 3, 4});
    client->SetWireframe(true);
    // Nothing has reached the device while the list is being recorded.
    EXPECT_EQ(0, device->CountLines("SetViewport"));
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndRecording(&list, nullptr));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(1, Lines("SetViewport 1 2 3 4"));
    EXPECT_EQ(1, Lines("SetWireframe 1"));
    list->Call(nullptr);
    list->Call(nullptr);
    EXPECT_EQ(3, Lines("SetViewport 1 2 3 4"));
    // The getters answered from the recorded calls at once.
    EXPECT_EQ(3, client->GetViewport().width);
    Sync();
    EXPECT_EQ(1, list->GetReferenceCount());
    list->Release();
}

TEST_P(GfxDisplayListTest, ATextureUploadInsideTheRecordingGivesNoListButTheCallsRanOnce)
{
    const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(client->BeginRecording());
    client->SetViewport(GfxRectInt{5, 6, 7, 8});
    client->UploadTexture2D(20, 2, pixels, 16, 2, 2, 4, 1, 0, 0, 0);
    GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(1);
    EXPECT_FALSE(client->EndRecording(&list, nullptr));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(1, Lines("SetViewport 5 6 7 8"));
    EXPECT_EQ(1, Lines("UploadTexture2D 20"));
    // The next recording starts clean.
    ASSERT_TRUE(client->BeginRecording());
    client->SetViewport(GfxRectInt{9, 9, 9, 9});
    ASSERT_TRUE(client->EndRecording(&list, nullptr));
    list->Release();
}

// A list replays its commands on every call, but the reference such a command hands over is
// dropped on every replay: a recording holding one plays once and gives no list.
TEST_P(GfxDisplayListTest, ASharedSheetOrSharedReleaseInsideTheRecordingGivesNoListAndDropsOneReference)
{
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemShader);
    sheet->SetFloat(31, 2.5f);
    ASSERT_TRUE(client->BeginRecording());
    client->SetShaderPropertiesShared(*sheet);
    GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(1);
    EXPECT_FALSE(client->EndRecording(&list, nullptr));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(1, Lines("SetShaderPropertiesShared 31=2.5"));
    EXPECT_EQ(1, sheet->GetRefCount());

    GfxSharedObject* shared = new (AllocateOrEndProcess(sizeof(GfxSharedObject), alignof(GfxSharedObject),
                                                        kMemTempJobAlloc, __FILE__, __LINE__)) GfxSharedObject();
    shared->AddRef();
    ASSERT_TRUE(client->BeginRecording());
    client->SetViewport(GfxRectInt{3, 1, 4, 1});
    client->ReleaseSharedObject(shared);
    list = nullptr;
    // Without a render thread the release is not recorded: it runs at once, and the list stands.
    const bool listed = client->EndRecording(&list, nullptr);
    EXPECT_EQ(!GetParam(), listed);
    if (list != nullptr)
        list->Release();
    client->FinishRendering();
    EXPECT_EQ(1, shared->GetRefCount());
    client->ReleaseSharedObject(shared);
    sheet->Release();
}

TEST_P(GfxDisplayListTest, PatchesFillMissingMatricesWithIdentityAndBuiltinValuesFromTheDevice)
{
    const Matrix4x4f world = ListMatrix(1.0f);
    const Matrix4x4f projection = ListMatrix(2.0f);
    const Matrix4x4f view = ListMatrix(3.0f);
    // The built-in array sizes come from the name registry: vectors 0 to 7 are one array.
    ExecuteRuntimeInitializations();
    for (int i = 0; i < 3; ++i)
        client->GetBuiltinVector(i) = Vector4f(100.0f + i, 200.0f + i, 300.0f + i, 400.0f + i);
    client->GetBuiltinMatrix(5) = ListMatrix(5.0f);
    ASSERT_TRUE(client->BeginRecording());
    GfxRecordingContext& context = client->GetCurrentRecordingContext();
    const uint32_t worldAt = RecordingOffset() + 4;
    client->SetWorldMatrix(world);
    const uint32_t projectionAt = RecordingOffset() + 4;
    client->SetProjectionMatrix(projection);
    const uint32_t viewAt = RecordingOffset() + 4;
    client->SetViewMatrix(view);
    // A matrix property the (absent) sheet lacks, three elements of the built-in vector array at
    // slot 0, and built-in matrix 5 (a name of the matrix table: bits 31-30 are 10).
    context.AddPatch(kGfxPatchMatrix, GfxPatchEntry{-1, 12345, static_cast<int32_t>(worldAt), 0, 1, 0});
    context.AddPatch(kGfxPatchVector, GfxPatchEntry{0, static_cast<int32_t>(kBuiltinPropertyVector | 0),
                                                    static_cast<int32_t>(projectionAt), 0, 3, 0});
    context.AddPatch(kGfxPatchMatrix, GfxPatchEntry{5, static_cast<int32_t>(kBuiltinPropertyMatrix | 5),
                                                    static_cast<int32_t>(viewAt), 0, 1, 0});
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndRecording(&list, nullptr));

    float expected[16];
    for (int i = 0; i < 3; ++i)
    {
        expected[4 * i + 0] = 100.0f + i;
        expected[4 * i + 1] = 200.0f + i;
        expected[4 * i + 2] = 300.0f + i;
        expected[4 * i + 3] = 400.0f + i;
    }
    for (int i = 12; i < 16; ++i)
        expected[i] = 20.0f + static_cast<float>(i);
    EXPECT_EQ(1, Lines(MatrixLine("SetWorldMatrix", Matrix4x4f::kIdentity).c_str()));
    EXPECT_EQ(1, Lines(MatrixLine("SetProjectionMatrix", Matrix4x4f(expected)).c_str()));
    EXPECT_EQ(1, Lines(MatrixLine("SetViewMatrix", ListMatrix(5.0f)).c_str()));

    // Values are taken again at every call.
    client->GetBuiltinVector(1) = Vector4f(-1.0f, -2.0f, -3.0f, -4.0f);
    client->GetBuiltinMatrix(5) = ListMatrix(6.0f);
    list->Call(nullptr);
    expected[4] = -1.0f;
    expected[5] = -2.0f;
    expected[6] = -3.0f;
    expected[7] = -4.0f;
    EXPECT_EQ(1, Lines(MatrixLine("SetProjectionMatrix", Matrix4x4f(expected)).c_str()));
    EXPECT_EQ(2, Lines(MatrixLine("SetWorldMatrix", Matrix4x4f::kIdentity).c_str()));
    EXPECT_EQ(1, Lines(MatrixLine("SetViewMatrix", ListMatrix(6.0f)).c_str()));
    Sync();
    list->Release();
}

// The recording context is used again for the next list: a list takes only its own patch entries
// and totals, whatever the list before it held. An entry copies as many elements as its source
// holds from where it starts, up to its count, and zeros the rest.
TEST_P(GfxDisplayListTest, EachListPatchesOnlyItsOwnEntriesAndAnEntryZerosWhatItsSourceLacks)
{
    ExecuteRuntimeInitializations();
    for (int i = 0; i < 8; ++i)
        client->GetBuiltinVector(i) = Vector4f(10.0f * i + 1.0f, 10.0f * i + 2.0f, 10.0f * i + 3.0f, 10.0f * i + 4.0f);
    client->GetBuiltinMatrix(5) = ListMatrix(5.0f);
    const Matrix4x4f view = ListMatrix(3.0f);
    const Matrix4x4f projection = ListMatrix(2.0f);

    ASSERT_TRUE(client->BeginRecording());
    const uint32_t viewAt = RecordingOffset() + 4;
    client->SetViewMatrix(view);
    client->GetCurrentRecordingContext().AddPatch(
        kGfxPatchMatrix,
        GfxPatchEntry{5, static_cast<int32_t>(kBuiltinPropertyMatrix | 5), static_cast<int32_t>(viewAt), 0, 1, 0});
    GfxDisplayList* patched = nullptr;
    ASSERT_TRUE(client->EndRecording(&patched, nullptr));
    EXPECT_EQ(64u, patched->GetPatchAreaSize(kGfxPatchMatrix));

    // The same commands without entries: the view stays as recorded.
    ASSERT_TRUE(client->BeginRecording());
    client->SetViewMatrix(view);
    GfxDisplayList* plain = nullptr;
    ASSERT_TRUE(client->EndRecording(&plain, nullptr));
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
        EXPECT_EQ(0u, plain->GetPatchAreaSize(kind)) << "kind " << kind;
    plain->Call(nullptr);
    EXPECT_EQ(2, Lines(MatrixLine("SetViewMatrix", view).c_str()));
    EXPECT_EQ(1, Lines(MatrixLine("SetViewMatrix", ListMatrix(5.0f)).c_str()));

    // Built-in vector 6 stands alone: an entry of four from it takes one and zeros three. Vectors 0
    // to 7 are one array: an entry of two from slot 0 takes two of the eight.
    // The matrix entry of the first list is not counted again.
    ASSERT_TRUE(client->BeginRecording());
    GfxRecordingContext& context = client->GetCurrentRecordingContext();
    const uint32_t secondViewAt = RecordingOffset() + 4;
    client->SetViewMatrix(view);
    context.AddPatch(kGfxPatchMatrix, GfxPatchEntry{5, static_cast<int32_t>(kBuiltinPropertyMatrix | 5),
                                                    static_cast<int32_t>(secondViewAt), 0, 1, 0});
    const uint32_t projectionAt = RecordingOffset() + 4;
    client->SetProjectionMatrix(projection);
    context.AddPatch(kGfxPatchVector, GfxPatchEntry{6, static_cast<int32_t>(kBuiltinPropertyVector | 6),
                                                    static_cast<int32_t>(projectionAt), 0, 4, 0});
    context.AddPatch(kGfxPatchVector, GfxPatchEntry{0, static_cast<int32_t>(kBuiltinPropertyVector | 0),
                                                    static_cast<int32_t>(projectionAt + 32), 0, 2, 0});
    GfxDisplayList* clipped = nullptr;
    ASSERT_TRUE(client->EndRecording(&clipped, nullptr));
    EXPECT_EQ(96u, clipped->GetPatchAreaSize(kGfxPatchVector));
    EXPECT_EQ(64u, clipped->GetPatchAreaSize(kGfxPatchMatrix));
    EXPECT_EQ(2, Lines(MatrixLine("SetViewMatrix", ListMatrix(5.0f)).c_str()));
    // The second entry wrote its two vectors over the first's last two.
    float expected[16] = {61, 62, 63, 64, 0, 0, 0, 0, 1, 2, 3, 4, 11, 12, 13, 14};
    EXPECT_EQ(1, Lines(MatrixLine("SetProjectionMatrix", Matrix4x4f(expected)).c_str()));
    for (GfxDisplayList* list : {patched, plain, clipped})
        list->Release();
}

// An entry that starts inside the recorded commands but runs past their end is left out on every
// call, on the calling thread and on the render thread alike: the end of the list stays as
// recorded and the entry before it is still written.
TEST_P(GfxDisplayListTest, AnEntryRunningPastTheRecordedCommandsIsLeftOut)
{
    ExecuteRuntimeInitializations();
    client->GetBuiltinMatrix(5) = ListMatrix(5.0f);
    const Matrix4x4f view = ListMatrix(3.0f);
    GfxDisplayList* lists[2] = {};
    for (int withEntryPastTheEnd = 0; withEntryPastTheEnd < 2; ++withEntryPastTheEnd)
    {
        ASSERT_TRUE(client->BeginRecording());
        GfxRecordingContext& context = client->GetCurrentRecordingContext();
        const uint32_t viewAt = RecordingOffset() + 4;
        client->SetViewMatrix(view);
        context.AddPatch(kGfxPatchMatrix, GfxPatchEntry{5, static_cast<int32_t>(kBuiltinPropertyMatrix | 5),
                                                        static_cast<int32_t>(viewAt), 0, 1, 0});
        // Only the end-of-list command follows this offset: a matrix there runs past the end.
        if (withEntryPastTheEnd != 0)
            context.AddPatch(kGfxPatchMatrix, GfxPatchEntry{5, static_cast<int32_t>(kBuiltinPropertyMatrix | 5),
                                                            static_cast<int32_t>(RecordingOffset()), 0, 1, 0});
        ASSERT_TRUE(client->EndRecording(&lists[withEntryPastTheEnd], nullptr));
    }
    lists[1]->Call(nullptr);
    EXPECT_EQ(3, Lines(MatrixLine("SetViewMatrix", ListMatrix(5.0f)).c_str()));
    ASSERT_EQ(lists[0]->GetCommandSize(), lists[1]->GetCommandSize());
    EXPECT_EQ(0, memcmp(lists[0]->GetCommands(), lists[1]->GetCommands(), lists[0]->GetCommandSize()));
    for (GfxDisplayList* list : lists)
        list->Release();
}

// A pass recorded with a local and a global sheet keeps its local values, and every call writes
// what the global sheet it is given (the sheet of that call), the built-ins and the defaults give:
// each call binds what binding the pass with the recorded local sheet and that global sheet binds,
// also when the global sheet's properties sit in another order. A texture found nowhere cannot be
// replayed (which default it takes depends on what is found): no list.
TEST_P(GfxDisplayListTest, PassShadersInAListBindTheValuesOfEachCallsGlobalSheet)
{
    GpuProgramParameters layout(kMemShader);
    layout.AddVectorParam(21, 0, 0, 0, 4, -1, nullptr);    // local
    layout.AddVectorParam(23, 1, 3, 0, 1, -1, nullptr);    // float array of 3, global
    layout.AddMatrixParam(24, 2, 0, 0, 4, 4, -1, nullptr); // global, missing in some calls
    layout.AddVectorParam(static_cast<int32_t>(kBuiltinPropertyVector | 70), 3, 0, 0, 4, -1, nullptr);
    layout.AddTextureParam(25, 3, -1, 2, nullptr);         // global
    layout.AddBufferParam(26, 0, nullptr);                 // global
    layout.MakeReady();
    ShaderSubProgram fragment(3, nullptr, 0);
    GpuProgram* program = new (AllocateOrEndProcess(sizeof(GpuProgram), alignof(GpuProgram), kMemGfxDevice,
                                                    __FILE__, __LINE__)) GpuProgram(kMemGfxDevice);
    program->m_DeviceWord = 5;
    fragment.SetGpuProgram(program);
    GfxPassPrograms pass = {};
    pass.subPrograms[1] = &fragment;
    pass.parameters[1] = &layout;

    auto setTexture = [](ShaderPropertySheet& sheet, uint32_t id) {
        int index = sheet.Find(kShaderPropertyTexture, 25);
        if (index < 0)
            index = sheet.AddNewProperty(25, kShaderPropertyTexture, 32, 0, 0);
        const ShaderPropertyTextureValue value = {id, 2, 1, 0, -1, 0, 0, 0};
        memcpy(sheet.GetValueAddress(index), &value, sizeof(value));
    };
    // What binding the pass with the sheets binds, on a device of its own with the same built-ins.
    auto expectedLine = [&](const ShaderPropertySheet* sheet, const ShaderPropertySheet* global) {
        RecordingGfxDevice reference;
        reference.GetBuiltinVector(70) = client->GetBuiltinVector(70);
        SetPassShaders(reference, pass, sheet, global);
        return reference.Lines().back();
    };
    auto lastLine = [&]() {
        Sync();
        std::string last;
        for (const std::string& line : device->Lines())
        {
            if (line.rfind("SetShaders", 0) == 0)
                last = line;
        }
        return last;
    };

    ShaderPropertySheet local(kMemShader);
    const float first[4] = {1, 2, 3, 4};
    local.SetVector(21, first);
    ShaderPropertySheet global(kMemShader);
    const float floats[3] = {0.5f, 1.5f, 2.5f};
    global.SetArrayProperty(23, kShaderPropertyFloat, floats, 4, 3);
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i);
    global.SetMatrix(24, matrix);
    setTexture(global, 70);
    global.SetBuffer(26, 9);
    client->GetBuiltinVector(70) = Vector4f(7.0f, 7.5f, 8.0f, 8.5f);
    ASSERT_TRUE(client->BeginRecording());
    SetPassShaders(*client, pass, &local, &global);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndRecording(&list, &global));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(expectedLine(&local, &global), lastLine());

    // The local sheet changes: the list keeps what was recorded.
    const float second[4] = {-1, -2, -3, -4};
    local.SetVector(21, second);
    setTexture(global, 71);
    global.SetBuffer(26, 10);
    client->GetBuiltinVector(70) = Vector4f(1.0f, 1.5f, 2.0f, 2.5f);
    list->Call(&global);
    local.SetVector(21, first);
    EXPECT_EQ(expectedLine(&local, &global), lastLine());

    // Another global sheet: other properties first, the array shorter, the matrix missing.
    ShaderPropertySheet reordered(kMemShader);
    reordered.SetFloat(90, 9.0f);
    const float other[4] = {7, 7, 7, 7};
    reordered.SetVector(91, other);
    reordered.SetFloat(23, 4.5f);
    setTexture(reordered, 72);
    list->Call(&reordered);
    const std::string reorderedLine = expectedLine(&local, &reordered);
    EXPECT_EQ(reorderedLine, lastLine());
    EXPECT_NE(expectedLine(&local, &global), reorderedLine);
    list->Release();

    ShaderPropertySheet noTexture(kMemShader);
    ASSERT_TRUE(client->BeginRecording());
    SetPassShaders(*client, pass, &local, &noTexture);
    list = reinterpret_cast<GfxDisplayList*>(1);
    EXPECT_FALSE(client->EndRecording(&list, &noTexture));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(expectedLine(&local, &noTexture), lastLine());
}

// A layout given a parameter after it was made ready prepares more than its size: what fits is
// sent, no list is kept, and the commands after the values keep their bytes on the first play.
TEST_P(GfxDisplayListTest, StageValuesBeyondTheLayoutsSizeAreCutAndLeaveTheNextCommandsAlone)
{
    GpuProgramParameters layout(kMemShader);
    layout.AddVectorParam(21, 0, 0, 0, 1, -1, nullptr);
    layout.MakeReady();
    layout.AddMatrixParam(24, 1, 0, 0, 4, 4, -1, nullptr);
    ShaderSubProgram vertex(3, nullptr, 0);
    vertex.SetGpuProgram(new (AllocateOrEndProcess(sizeof(GpuProgram), alignof(GpuProgram), kMemGfxDevice, __FILE__,
                                                   __LINE__)) GpuProgram(kMemGfxDevice));
    GfxPassPrograms pass = {};
    pass.subPrograms[0] = &vertex;
    pass.parameters[0] = &layout;
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(21, 3.0f);

    LogCapture log;
    ASSERT_TRUE(client->BeginRecording());
    SetPassShaders(*client, pass, &sheet, nullptr);
    // Enough commands after the values to hold what did not fit.
    for (int i = 0; i < 4; ++i)
        client->SetViewport(GfxRectInt{i, 2, 3, 4});
    GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(1);
    EXPECT_FALSE(client->EndRecording(&list, &sheet));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(1, log.Count("Shader parameter values exceed their prepared size"));
    EXPECT_EQ(1, Lines("SetShaders"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(1, Lines(("SetViewport " + std::to_string(i) + " 2 3 4").c_str())) << i;
}

TEST_P(GfxDisplayListTest, ListsNestFourDeepAndADeeperCallPlaysNothing)
{
    GfxDisplayList* lists[5] = {};
    for (int level = 0; level < 5; ++level)
    {
        ASSERT_TRUE(client->BeginRecording());
        client->SetViewport(GfxRectInt{level, 0, 1, 1});
        if (level > 0)
            lists[level - 1]->Call(nullptr);
        LogCapture log;
        ASSERT_TRUE(client->EndRecording(&lists[level], nullptr));
        Sync();
        // Playing level 4 at its end reaches a fifth level.
        EXPECT_EQ(level == 4 ? 1 : 0, log.Count("Display lists nest at most 4 deep: the call is skipped"));
    }
    // Level 0 ran at its own end and inside levels 1, 2 and 3; not inside level 4.
    EXPECT_EQ(4, Lines("SetViewport 0 0 1 1"));
    EXPECT_EQ(4, Lines("SetViewport 1 0 1 1"));
    EXPECT_EQ(2, Lines("SetViewport 3 0 1 1"));
    EXPECT_EQ(1, Lines("SetViewport 4 0 1 1"));
    for (int level = 4; level >= 0; --level)
        lists[level]->Release();
}

// A list called from a list goes on with the caller's own commands after the call, two levels
// deep as one: the replay returns to the stream of the list that made the call.
TEST_P(GfxDisplayListTest, AListGoesOnAfterTheListItCalledEndsAtEveryLevel)
{
    GfxDisplayList* lists[3] = {};
    for (int level = 0; level < 3; ++level)
    {
        ASSERT_TRUE(client->BeginRecording());
        client->SetViewport(GfxRectInt{level, 0, 1, 1});
        if (level > 0)
            lists[level - 1]->Call(nullptr);
        client->SetViewport(GfxRectInt{level, 9, 1, 1});
        ASSERT_TRUE(client->EndRecording(&lists[level], nullptr));
    }
    Sync();
    const size_t before = device->LineCount();
    lists[2]->Call(nullptr);
    Sync();
    const std::vector<std::string> lines = device->Lines();
    const std::vector<std::string> played(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    const std::vector<std::string> expected = {"SetViewport 2 0 1 1", "SetViewport 1 0 1 1", "SetViewport 0 0 1 1",
                                               "SetViewport 0 9 1 1", "SetViewport 1 9 1 1", "SetViewport 2 9 1 1",
                                               "FinishRendering"};
    EXPECT_EQ(expected, played);
    for (int level = 2; level >= 0; --level)
        lists[level]->Release();
}

// A list belongs to the clients: called while a device that is not a client is current, it plays
// nothing there and sets none of its state, and stays whole for a client's next call.
TEST_P(GfxDisplayListTest, AListCalledWhileADeviceThatIsNoClientIsCurrentPlaysNothing)
{
    ASSERT_TRUE(client->BeginRecording());
    client->SetViewport(GfxRectInt{4, 3, 2, 1});
    client->SetStencilRefWhenDisabled(5);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndRecording(&list, nullptr));
    EXPECT_EQ(1, Lines("SetViewport 4 3 2 1"));
    RecordingGfxDevice other;
    other.SetStencilRefWhenDisabled(7);
    SetGfxDevice(&other);
    list->Call(nullptr);
    EXPECT_EQ(0u, other.LineCount());
    EXPECT_EQ(7, other.GetStencilRefWhenDisabled());
    // Nor without any device.
    SetGfxDevice(nullptr);
    list->Call(nullptr);
    client->SetCurrentGfxDevice();
    client->SetStencilRefWhenDisabled(0);
    list->Call(nullptr);
    EXPECT_EQ(2, Lines("SetViewport 4 3 2 1"));
    EXPECT_EQ(5, client->GetStencilRefWhenDisabled());
    list->Release();
}

TEST_P(GfxDisplayListTest, DrawsRunAtOnceAndStayOutOfTheListOnlyOnAClientWithoutThread)
{
    GfxBuffer* vertices = client->CreateVertexBuffer();
    const VertexStream stream = {vertices, 16};
    const DrawBuffersRange range = {0, 0, 3, 0, 0, 3, 1, 0};
    ASSERT_TRUE(client->BeginRecording());
    client->DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, nullptr);
    const int drawsWhileRecording = device->CountLines("DrawBuffers");
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndRecording(&list, nullptr));
    EXPECT_EQ(GetParam() ? 0 : 1, drawsWhileRecording);
    EXPECT_EQ(1, Lines("DrawBuffers"));
    list->Call(nullptr);
    // Threaded, the draw is part of the list; without thread it ran once and only then.
    EXPECT_EQ(GetParam() ? 2 : 1, Lines("DrawBuffers"));
    list->Release();
    client->DeleteBuffer(vertices);
}

INSTANTIATE_TEST_SUITE_P(ThreadedAndNot, GfxDisplayListTest, ::testing::Bool());
} // namespace

namespace
{
// A list lives while it holds a reference: a release that leaves one frees nothing, and the last gives
// back the list, its commands and its references of the lists it calls, each of which goes with its
// own last reference. Counted on the heap of the lists' labels, which the system allocator of the
// sanitizer build does not count (its leak check holds the rule there).
TEST(GfxDisplayListOwnershipTest, OnlyTheLastReleaseGivesBackTheListAndTheListsItCalls)
{
    [[maybe_unused]] BaseAllocator* heap = GetMemoryManager().GetAllocatorForLabel(kMemGfxDevice);
    [[maybe_unused]] const size_t before = heap->GetAllocatedMemorySize();
    const uint8_t commands[64] = {};
    GfxRecordingContext calledRecording;
    GfxDisplayList* called = ZANTH_NEW(GfxDisplayList, kMemGfxDevice)(commands, 16, calledRecording);
    // The reference a recording takes of a list it calls, handed to the new list.
    called->AddRef();
    GfxRecordingContext recording;
    recording.calledLists.push_back(called);
    GfxDisplayList* list = ZANTH_NEW(GfxDisplayList, kMemGfxDevice)(commands, 64, recording);
    list->AddRef();
    ASSERT_EQ(2, list->GetReferenceCount());
    [[maybe_unused]] const size_t held = heap->GetAllocatedMemorySize();
#if !ZANTH_SYSTEM_ALLOCATOR
    EXPECT_GT(held, before);
#endif
    list->Release();
    called->Release();
#if !ZANTH_SYSTEM_ALLOCATOR
    EXPECT_EQ(held, heap->GetAllocatedMemorySize()) << "one reference of each is left";
#endif
    EXPECT_EQ(1, list->GetReferenceCount());
    EXPECT_EQ(1, called->GetReferenceCount());
    list->Release();
#if !ZANTH_SYSTEM_ALLOCATOR
    EXPECT_EQ(before, heap->GetAllocatedMemorySize()) << "both lists given back";
#endif
}
} // namespace

namespace
{
TEST(GfxDisplayListOwnershipTest, ARecordingClosedWhileTheDeviceIsHeldKeepsCallingItDirectly)
{
    InstallRecordingDevice();
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    client->SetCurrentGfxDevice();
    client->AcquireThreadOwnership();
    ASSERT_TRUE(client->BeginRecording());
    client->SetViewport(GfxRectInt{1, 1, 1, 1});
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndRecording(&list, nullptr));
    // The render thread has let go of the device: the list played here, and so do later calls.
    EXPECT_FALSE(client->IsSerializing());
    EXPECT_EQ(1, device->CountLines("SetViewport 1 1 1 1"));
    client->SetViewport(GfxRectInt{2, 2, 2, 2});
    EXPECT_EQ(1, device->CountLines("SetViewport 2 2 2 2"));
    client->ReleaseThreadOwnership();
    list->Release();
    SetGfxDevice(nullptr);
    DestroyClient(client);
    RemoveRecordingDevice();
}
} // namespace

namespace
{
// The device taken over while the render thread is held just after it posted the reply, and let
// go on only once the owner is inside the list it plays. The render thread must have done its
// bookkeeping before the reply and must read nothing but the ring until the hand-back: else it
// resumes into the list the owner pushed and runs the rest of it on a device it has let go.
struct HandOver
{
    std::atomic<bool> holdNextReply{false};
    std::atomic<bool> released{false};
    std::atomic<bool> listActive{false};
    std::atomic<int> sleeps{0};
    std::thread::id callbackThreads[2];
};
HandOver g_HandOver;

void CountTheSleeps(bool)
{
    ++g_HandOver.sleeps;
}

void HoldAtTheHandOverReply(uint32_t commandId)
{
    if (commandId != kGfxCmd_AcquireThreadOwnership || !g_HandOver.holdNextReply.exchange(false))
        return;
    while (!g_HandOver.released.load())
        std::this_thread::yield();
}

// Lets the held render thread go on and returns once it has run the ring dry, whichever stream it
// read first: held, it cannot sleep before the release.
void ReleaseTheRenderThreadAndWaitUntilItSleeps(int)
{
    if (!g_HandOver.listActive.load())
        return;
    g_HandOver.callbackThreads[0] = std::this_thread::get_id();
    const int sleepsBefore = g_HandOver.sleeps.load();
    g_HandOver.released.store(true);
    while (g_HandOver.sleeps.load() == sleepsBefore)
        std::this_thread::yield();
}

void NoteTheSecondCallbackThread(int)
{
    if (g_HandOver.listActive.load())
        g_HandOver.callbackThreads[1] = std::this_thread::get_id();
}

TEST(GfxDisplayListOwnershipTest, AListPlayedRightAfterTheHandOverRunsWhollyOnTheOwner)
{
    InstallRecordingDevice();
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    client->SetCurrentGfxDevice();
    ASSERT_TRUE(client->BeginRecording());
    client->IssuePluginEventCallback(&ReleaseTheRenderThreadAndWaitUntilItSleeps, 0);
    client->IssuePluginEventCallback(&NoteTheSecondCallbackThread, 1);
    client->SetViewport(GfxRectInt{3, 3, 3, 3});
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndRecording(&list, nullptr));
    client->FinishRendering();

    GfxDeviceWorker::SetReplyObserver(&HoldAtTheHandOverReply);
    GfxDeviceWorker::SetSleepObserver(&CountTheSleeps);
    int played = 0;
    for (int round = 0; round < 20; ++round, ++played)
    {
        g_HandOver.callbackThreads[0] = g_HandOver.callbackThreads[1] = std::thread::id();
        g_HandOver.released.store(false);
        g_HandOver.holdNextReply.store(true);
        client->AcquireThreadOwnership();
        g_HandOver.listActive.store(true);
        list->Call(nullptr);
        g_HandOver.listActive.store(false);
        client->ReleaseThreadOwnership();
        client->FinishRendering();
        const bool onOwner = g_HandOver.callbackThreads[0] == std::this_thread::get_id() &&
                             g_HandOver.callbackThreads[1] == std::this_thread::get_id();
        EXPECT_TRUE(onOwner) << "round " << round << ": the render thread ran part of the owner's list";
        if (!onOwner)
        {
            ++played;
            break;
        }
    }
    GfxDeviceWorker::SetReplyObserver(nullptr);
    GfxDeviceWorker::SetSleepObserver(nullptr);
    // Each play ran the list once, wherever it ran.
    EXPECT_EQ(LastRecordingDevice()->CountLines("SetViewport 3 3 3 3"), 1 + played);
    list->Release();
    SetGfxDevice(nullptr);
    DestroyClient(client);
    RemoveRecordingDevice();
}
} // namespace
