#include "Runtime/Shaders/GpuProgram.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Testing/PreparedValuesWriter.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace
{
const char* const kUnrecognisedType =
    "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from "
    "an old Zanth version.";

int g_ProgramsDestroyed = 0;
class CountedProgram : public GpuProgram
{
public:
    CountedProgram() : GpuProgram(kMemShader) {}
    ~CountedProgram() override { ++g_ProgramsDestroyed; }
};

GpuProgram* NewCountedProgram()
{
    void* storage = AllocateOrEndProcess(sizeof(CountedProgram), alignof(CountedProgram), kMemShader, __FILE__, __LINE__);
    return new (storage) CountedProgram();
}

std::vector<int> g_MakerTypes;
GpuProgram* RecordingMaker(int programType, const uint8_t*, size_t, GpuProgramCreateOutput& output)
{
    g_MakerTypes.push_back(programType);
    output.CreateScratchWord() = 0x1F;
    return NewCountedProgram();
}

TEST(GpuProgramFactory, TypesTwoToEightGoToTheMakerOthersGiveNoneAndUnknownOnesWarn)
{
    struct Case
    {
        int type;
        bool reachesMaker;
        bool warns;
    };
    const Case cases[] = {{0, false, true},   {1, false, false},  {2, true, false},   {5, true, false},
                          {8, true, false},   {9, false, false},  {12, false, false}, {25, false, false},
                          {26, false, true},  {-1, false, true},  {1000, false, true}};
    for (const Case& c : cases)
    {
        g_MakerTypes.clear();
        g_ProgramsDestroyed = 0;
        LogCapture log;
        GpuProgramCreateOutput output;
        GpuProgram* program = CreateGpuProgramOfType(c.type, nullptr, 0, output, &RecordingMaker);
        EXPECT_EQ(c.reachesMaker, program != nullptr) << c.type;
        EXPECT_EQ(c.reachesMaker ? 1u : 0u, g_MakerTypes.size()) << c.type;
        EXPECT_EQ(c.warns ? 1 : 0, log.Count(kUnrecognisedType)) << c.type;
        if (c.reachesMaker)
        {
            ASSERT_NE(nullptr, output.channelMask);
            EXPECT_EQ(0x1Fu, *output.channelMask);
        }
        GpuProgram::Destroy(program);
        EXPECT_EQ(c.reachesMaker ? 1 : 0, g_ProgramsDestroyed) << c.type;
    }
    // Without a maker the device cannot make programs of any type.
    GpuProgramCreateOutput output;
    EXPECT_EQ(nullptr, CreateGpuProgramOfType(5, nullptr, 0, output, nullptr));
}

TEST(GpuProgramFactory, ProgramsReportSupportUntilTheyFail)
{
    GpuProgram* program = NewCountedProgram();
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(-1, program->m_DeviceWord);
    EXPECT_FALSE(program->m_DeviceFlag);
    EXPECT_EQ(1, program->m_DeviceCount);
    program->SetFailed(true);
    EXPECT_FALSE(program->IsSupported());
    GpuProgram::Destroy(program);
    GpuProgram::Destroy(nullptr);
}

TEST(GpuProgramParametersTest, InstancingBuffersArePerInstanceAndOutputPartsAreOwnedOnce)
{
    GpuProgramCreateOutput output;
    GpuProgramParameters& parameters = output.CreateParameters();
    EXPECT_EQ(&parameters, &output.CreateParameters());
    EXPECT_EQ(0, parameters.AddConstantBuffer("ZanthDrawCallInfo", 3, 64, 0));
    EXPECT_EQ(1, parameters.AddConstantBuffer("ZanthInstancing_Props", 4, 64, 1));
    EXPECT_EQ(2, parameters.AddConstantBuffer("ZanthPerDraw", 5, 64, 2));
    EXPECT_EQ(3, parameters.AddConstantBuffer("ZanthInstancin", 6, 64, 3));
    const GpuConstantBufferKind expected[] = {kGpuConstantBufferPerInstance, kGpuConstantBufferPerInstance,
                                              kGpuConstantBufferOrdinary, kGpuConstantBufferOrdinary};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], parameters.GetConstantBuffer(i).kind) << i;

    uint32_t& word = output.CreateScratchWord();
    EXPECT_EQ(0u, word);
    EXPECT_EQ(&word, &output.CreateScratchWord());
    dynamic_array<int32_t> usedNames(kMemShader);
    output.usedNames = &usedNames;
    output.Release();
    EXPECT_EQ(nullptr, output.parameters);
    EXPECT_EQ(nullptr, output.channelMask);
    EXPECT_EQ(&usedNames, output.usedNames); // the caller's list is not the record's
}

TEST(GpuProgramParametersTest, AddsRecordUsedNamesAndMakeReadySortsAndSizesTheLists)
{
    GpuProgramParameters parameters(kMemShader);
    dynamic_array<int32_t> used(kMemShader);
    parameters.AddMatrixParam(30, 0, 0, 0, 4, 4, -1, &used);
    parameters.AddVectorParam(20, 1, 3, 0, 4, -1, &used);
    parameters.AddVectorParam(10, 2, 0, 0, 1, -1, &used);
    parameters.AddVectorParam(25, 3, 0, 0, 2, -1, &used);
    parameters.AddVectorParam(20, 4, 0, 0, 4, -1, &used);                    // a name already recorded
    parameters.AddVectorParam(static_cast<int32_t>(0x40000005), 5, 0, 0, 4, -1, &used); // a built-in
    parameters.AddTextureParam(40, 0, 0, 2, &used);
    parameters.AddBufferParam(50, 0, &used);
    parameters.AddVectorParam(60, 6, 0, 0, 4, 7, &used); // no such buffer: nothing
    EXPECT_EQ((std::vector<int32_t>{10, 20, 25, 30, 40, 50}), std::vector<int32_t>(used.begin(), used.end()));

    parameters.MakeReady();
    EXPECT_EQ(1, parameters.GetScalarCount());
    EXPECT_EQ(4, parameters.GetVectorCount());
    EXPECT_EQ(1, parameters.GetMatrixCount());
    const dynamic_array<GpuValueParameter>& values = parameters.GetValueParameters();
    EXPECT_EQ(10, values[0].nameIndex); // one column first
    EXPECT_EQ(25, values[1].nameIndex); // then two
    EXPECT_EQ(30, values[5].nameIndex); // the matrix last
    // List: scalar 4+4, vectors 2x(4+16) + (4+16x3) + (4+16), matrix 4+64, end 4; textures 4+12,
    // buffers 4+20.
    EXPECT_EQ(8 + 40 + 52 + 20 + 68 + 4 + 16 + 24, parameters.GetPreparedSize());
}

// Reads the prepared buffer back.
struct PreparedReader
{
    const dynamic_array<uint8_t>& bytes;
    size_t position = 0;
    int16_t Short()
    {
        int16_t value;
        memcpy(&value, bytes.data() + position, 2);
        position += 2;
        return value;
    }
    uint32_t Word()
    {
        uint32_t value;
        memcpy(&value, bytes.data() + position, 4);
        position += 4;
        return value;
    }
    float Float()
    {
        float value;
        memcpy(&value, bytes.data() + position, 4);
        position += 4;
        return value;
    }
};

TEST(GpuProgramParametersTest, AProgramWithoutParametersPreparesTwelveBytes)
{
    GpuProgramParameters parameters(kMemShader);
    parameters.MakeReady();
    dynamic_array<uint8_t> prepared(kMemShader);
    parameters.PrepareValues(nullptr, nullptr, prepared);
    ASSERT_EQ(12u, prepared.size());
    PreparedReader reader{prepared};
    EXPECT_EQ(-1, reader.Short());
    EXPECT_EQ(0, reader.Short());
    EXPECT_EQ(0u, reader.Word());
    EXPECT_EQ(0xFFFFFFFFu, reader.Word());
}

TEST(GpuProgramParametersTest, PreparedValuesComeFromTheFirstSheetThenTheSecondWithDefaultsForTheRest)
{
    GpuProgramParameters parameters(kMemShader);
    parameters.AddVectorParam(1, 0, 4, 0, 1, -1, nullptr); // float array of 4
    parameters.AddVectorParam(2, 1, 0, 0, 1, -1, nullptr); // missing float
    parameters.AddVectorParam(3, 2, 0, 0, 4, -1, nullptr); // vector from the global sheet
    parameters.AddMatrixParam(4, 3, 2, 0, 4, 4, -1, nullptr); // missing matrix array of 2
    const int instancing = parameters.AddConstantBuffer("ZanthInstancing_Props", 9, 64, 0);
    parameters.AddVectorParam(5, 0, 0, 0, 1, instancing, nullptr);
    parameters.AddTextureParam(6, 7, 2, 2, nullptr); // found, 2D
    parameters.AddTextureParam(8, 9, -1, 3, nullptr); // found with another dimension: missing
    parameters.AddBufferParam(10, 0, nullptr);       // 0 locally, set globally
    parameters.MakeReady();

    ShaderPropertySheet local(kMemShader);
    ShaderPropertySheet global(kMemShader);
    const float two[2] = {7.0f, 8.0f};
    local.SetArrayProperty(1, kShaderPropertyFloat, two, 4, 2);
    const float localVector[4] = {1, 1, 1, 1};
    const float globalVector[4] = {5, 6, 7, 8};
    global.SetVector(3, globalVector);
    local.SetVector(99, localVector);
    for (int32_t name : {6, 8})
    {
        const int index = local.AddNewProperty(name, kShaderPropertyTexture, 32, 0, 0);
        const ShaderPropertyTextureValue texture = {static_cast<uint32_t>(100 + name), 2, 1, 0, -1, 0, 0, 0};
        memcpy(local.GetValueAddress(index), &texture, sizeof(texture));
    }
    local.SetBuffer(10, 0);
    global.SetBuffer(10, 77);

    dynamic_array<uint8_t> prepared(kMemShader);
    prepared.push_back(0xAB); // appended after what is there
    parameters.PrepareValues(&local, &global, prepared);
    ASSERT_LE(prepared.size(), static_cast<size_t>(parameters.GetPreparedSize()) + 1);
    PreparedReader reader{prepared, 1};
    // Scalars: the array (2 values, 2 zeros), then the missing float (one zero).
    EXPECT_EQ(0, reader.Short());
    EXPECT_EQ(4, reader.Short());
    EXPECT_EQ(7.0f, reader.Float());
    EXPECT_EQ(8.0f, reader.Float());
    EXPECT_EQ(0.0f, reader.Float());
    EXPECT_EQ(0.0f, reader.Float());
    EXPECT_EQ(1, reader.Short());
    EXPECT_EQ(1, reader.Short());
    EXPECT_EQ(0.0f, reader.Float());
    // The vector from the global sheet.
    EXPECT_EQ(2, reader.Short());
    EXPECT_EQ(1, reader.Short());
    for (float expected : {5.0f, 6.0f, 7.0f, 8.0f})
        EXPECT_EQ(expected, reader.Float());
    // The missing matrix array: the identity, then a zero matrix.
    EXPECT_EQ(3, reader.Short());
    EXPECT_EQ(2, reader.Short());
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(i < 16 && i % 5 == 0 ? 1.0f : 0.0f, reader.Float()) << i;
    EXPECT_EQ(-1, reader.Short());
    EXPECT_EQ(0, reader.Short());
    // The per-instance buffer contributes only its end.
    EXPECT_EQ(-1, reader.Short());
    EXPECT_EQ(0, reader.Short());
    // Textures: count, then (index, sampler, handle).
    EXPECT_EQ(2u, reader.Word());
    EXPECT_EQ(7u, reader.Word());
    EXPECT_EQ(2u, reader.Word());
    EXPECT_EQ(106u, reader.Word());
    EXPECT_EQ(9u, reader.Word());
    EXPECT_EQ(0xFFFFFFFFu, reader.Word());
    EXPECT_EQ(0u, reader.Word());
    // Buffers: (position, handle), then -1.
    EXPECT_EQ(0u, reader.Word());
    EXPECT_EQ(77u, reader.Word());
    EXPECT_EQ(0xFFFFFFFFu, reader.Word());
    EXPECT_EQ(prepared.size(), reader.position);
    EXPECT_EQ(0xAB, prepared[0]);
}

// While a list is recorded the writer fills given memory and names where each value it took from
// the first sheet (or from neither) sits; a value only the second sheet has cannot be replayed.
TEST(GpuProgramParametersTest, WhileRecordingEachReplayableValueGetsAPatchEntryAtItsBytes)
{
    GpuProgramParameters parameters(kMemShader);
    parameters.AddVectorParam(1, 0, 2, 0, 1, -1, nullptr);    // float array of 2, local
    parameters.AddVectorParam(2, 1, 0, 0, 1, -1, nullptr);    // float in neither sheet
    parameters.AddVectorParam(3, 2, 0, 0, 4, -1, nullptr);    // vector, global only in the first run
    parameters.AddMatrixParam(4, 3, 0, 0, 4, 4, -1, nullptr); // matrix, local
    const int props = parameters.AddConstantBuffer("Props", 20, 16, 0);
    parameters.AddVectorParam(5, 0, 0, 0, 4, props, nullptr); // vector in a buffer, local
    parameters.AddTextureParam(6, 7, 2, 2, nullptr);          // 2D texture on unit 7, local
    parameters.AddBufferParam(10, 0, nullptr);                // compute buffer, local
    parameters.MakeReady();

    ShaderPropertySheet local(kMemShader);
    const float two[2] = {7.0f, 8.0f};
    local.SetArrayProperty(1, kShaderPropertyFloat, two, 4, 2);
    const float other[4] = {9, 9, 9, 9};
    const float five[4] = {5, 5.5f, 6, 6.5f};
    local.SetVector(99, other); // vector 5 comes second among the vectors
    local.SetVector(5, five);
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = 40.0f + static_cast<float>(i);
    local.SetMatrix(4, matrix);
    const int textureIndex = local.AddNewProperty(6, kShaderPropertyTexture, 32, 0, 0);
    const ShaderPropertyTextureValue texture = {106u, 2, 1, 0, -1, 0, 0, 0};
    memcpy(local.GetValueAddress(textureIndex), &texture, sizeof(texture));
    local.SetBuffer(10, 55);
    ShaderPropertySheet global(kMemShader);
    const float three[4] = {3, 3, 3, 3};
    global.SetVector(3, three);

    dynamic_array<uint8_t> unrecorded(kMemShader);
    parameters.PrepareValues(&local, &global, unrecorded);

    // The writer fills memory it is given, as the client's ring: nothing is copied elsewhere.
    std::vector<uint8_t> memory(static_cast<size_t>(parameters.GetPreparedSize()), 0xEE);
    dynamic_array<uint8_t> output(kMemShader);
    output.assign_external(memory.data(), 0, memory.size());
    dynamic_array<GfxPatchEntry> lists[kGfxPatchKindCount];
    uint32_t totals[kGfxPatchKindCount] = {};
    const GfxPatchTarget target = {lists, totals, 100};
    bool notReplayable = false;
    parameters.PrepareValues(&local, &global, output, &target, notReplayable);
    ASSERT_FALSE(output.owns_data());
    ASSERT_EQ(memory.data(), output.data());
    ASSERT_EQ(unrecorded.size(), output.size());
    EXPECT_EQ(0, memcmp(unrecorded.data(), memory.data(), unrecorded.size()));
    EXPECT_TRUE(notReplayable);

    auto at = [&](const GfxPatchEntry& entry) { return memory.data() + (entry.commandOffset - 100); };
    auto floatAt = [&](const GfxPatchEntry& entry, int element) {
        float value;
        memcpy(&value, at(entry) + 4 * element, 4);
        return value;
    };
    // Floats: the array by its index among the sheet's floats, the missing one by name alone.
    ASSERT_EQ(2u, lists[kGfxPatchFloat].size());
    EXPECT_EQ(3u, totals[kGfxPatchFloat]);
    const GfxPatchEntry& array = lists[kGfxPatchFloat][0];
    EXPECT_EQ(0, array.index);
    EXPECT_EQ(1, array.nameId);
    EXPECT_EQ(2, array.count);
    EXPECT_EQ(7.0f, floatAt(array, 0));
    EXPECT_EQ(8.0f, floatAt(array, 1));
    const GfxPatchEntry& missing = lists[kGfxPatchFloat][1];
    EXPECT_EQ(-1, missing.index);
    EXPECT_EQ(2, missing.nameId);
    EXPECT_EQ(1, missing.count);
    EXPECT_EQ(0.0f, floatAt(missing, 0));
    // Vectors: only the one in the buffer; the global one is written but not named.
    ASSERT_EQ(1u, lists[kGfxPatchVector].size());
    EXPECT_EQ(1, lists[kGfxPatchVector][0].index);
    EXPECT_EQ(5, lists[kGfxPatchVector][0].nameId);
    EXPECT_EQ(0, memcmp(five, at(lists[kGfxPatchVector][0]), 16));
    ASSERT_EQ(1u, lists[kGfxPatchMatrix].size());
    EXPECT_EQ(0, lists[kGfxPatchMatrix][0].index);
    EXPECT_EQ(0, memcmp(matrix, at(lists[kGfxPatchMatrix][0]), 64));
    EXPECT_EQ(1u, totals[kGfxPatchMatrix]);
    // The texture: its whole record, by its value's byte offset, unit and sampler in the words.
    ASSERT_EQ(1u, lists[kGfxPatchTexture].size());
    const GfxPatchEntry& textureEntry = lists[kGfxPatchTexture][0];
    EXPECT_EQ(static_cast<int32_t>(local.GetDescriptorAt(textureIndex) & ShaderPropertySheet::kValueOffsetMask),
              textureEntry.index);
    EXPECT_EQ(2, TexturePatchDimension(textureEntry.textureDimension));
    EXPECT_EQ(2, TexturePatchSamplerIndex(textureEntry.textureDimension));
    EXPECT_EQ(7, textureEntry.textureExtra);
    GpuPreparedTexture written;
    memcpy(&written, at(textureEntry), sizeof(written));
    EXPECT_EQ(7, written.unit);
    EXPECT_EQ(2, written.samplerIndex);
    EXPECT_EQ(106u, written.textureID);
    const GpuPreparedTexture resolved =
        ResolveTextureProperty(&texture, textureEntry.textureDimension, textureEntry.textureExtra);
    EXPECT_EQ(0, memcmp(&written, &resolved, sizeof(written)));
    // The buffer's handle word.
    ASSERT_EQ(1u, lists[kGfxPatchWord].size());
    uint32_t handle;
    memcpy(&handle, at(lists[kGfxPatchWord][0]), 4);
    EXPECT_EQ(55u, handle);

    // With the vector in the first sheet as well every value can be replayed.
    local.SetVector(3, three);
    for (auto& list : lists)
        list.clear();
    memset(totals, 0, sizeof(totals));
    output.assign_external(memory.data(), 0, memory.size());
    notReplayable = false;
    parameters.PrepareValues(&local, &global, output, &target, notReplayable);
    EXPECT_FALSE(notReplayable);
    EXPECT_EQ(2u, lists[kGfxPatchVector].size());
}

// A texture record resolved for a parameter: the unit and sampler are the parameter's, the id only
// a value of the dimension asked for gives (any for 1).
TEST(GpuProgramParametersTest, TexturePatchesResolveOnlyValuesOfTheirDimension)
{
    const ShaderPropertyTextureValue cube = {33u, 4, 1, 0, -1, 0, 0, 0};
    struct Case
    {
        const ShaderPropertyTextureValue* value;
        int32_t dimension;
        int32_t sampler;
        uint32_t id;
    };
    const Case cases[] = {{&cube, 4, 3, 33u}, {&cube, 1, -1, 33u}, {&cube, 2, 3, 0u}, {nullptr, 4, -1, 0u}};
    for (const Case& c : cases)
    {
        const GpuPreparedTexture record = ResolveTextureProperty(c.value, PackTexturePatchDimension(c.dimension, c.sampler), 5);
        EXPECT_EQ(5, record.unit);
        EXPECT_EQ(c.sampler, record.samplerIndex);
        EXPECT_EQ(c.id, record.textureID) << c.dimension;
    }
}

TEST(GpuProgramFactory, DefaultCreationNeedsAnOpenGLRendererThatListedTheType)
{
    const int32_t listed[] = {4, 5};
    struct Case
    {
        int type;
        int renderer;
        bool made;
        bool warns;
    };
    const Case cases[] = {
        {5, 17, true, false},  {5, 8, true, false},   {5, 11, true, false}, {6, 17, false, false},
        {5, 2, false, false},  {5, 21, false, false}, {12, 17, false, false}, {1, 17, false, false},
        {0, 17, false, true},  {26, 17, false, true}, {0, 2, false, true},
    };
    for (const Case& c : cases)
    {
        g_MakerTypes.clear();
        LogCapture log;
        GpuProgramCreateOutput output;
        const GpuProgramDevice device = {c.renderer, listed, 2, &RecordingMaker};
        GpuProgram* program = CreateDeviceGpuProgram(c.type, nullptr, 0, output, device);
        EXPECT_EQ(c.made, program != nullptr) << c.type << " on " << c.renderer;
        EXPECT_EQ(c.made ? 1u : 0u, g_MakerTypes.size()) << c.type << " on " << c.renderer;
        EXPECT_EQ(c.warns ? 1 : 0, log.Count(kUnrecognisedType)) << c.type << " on " << c.renderer;
        EXPECT_EQ(c.warns ? 1u : 0u, log.Entries().size()) << c.type << " on " << c.renderer;
        GpuProgram::Destroy(program);
    }
    // A device that listed nothing, or has no maker, makes nothing.
    GpuProgramCreateOutput output;
    EXPECT_EQ(nullptr, CreateDeviceGpuProgram(5, nullptr, 0, output, GpuProgramDevice{17, listed, 0, &RecordingMaker}));
    EXPECT_EQ(nullptr, CreateDeviceGpuProgram(5, nullptr, 0, output, GpuProgramDevice{17, listed, 2, nullptr}));
}

// The adds by name need the property-name registry.
class GpuProgramParametersByName : public ::testing::Test
{
protected:
    void SetUp() override { ExecuteRuntimeInitializations(); }
    static int32_t Index(const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property.index;
    }
};

TEST_F(GpuProgramParametersByName, PerDrawMatrixNamesFillTheirSlotsAndNothingElse)
{
    struct Case
    {
        const char* name;
        int slot;
    };
    const Case cases[] = {{"glstate_matrix_mvp", 0},
                          {"glstate_matrix_modelview0", 1},
                          {"zanth_ObjectToWorld", 2},
                          {"_Object2World", 2},
                          {"zanth_WorldToObject", 3},
                          {"_World2Object", 3},
                          {"glstate_matrix_transpose_modelview0", 4},
                          {"glstate_matrix_invtrans_modelview0", 5}};
    for (const Case& c : cases)
    {
        GpuProgramParameters parameters(kMemShader);
        dynamic_array<int32_t> used(kMemShader);
        parameters.AddMatrixParam(c.name, 12 + c.slot, 0, 0, 4, 4, -1, &used);
        EXPECT_EQ(0u, parameters.GetValueParameters().size()) << c.name;
        EXPECT_EQ(0u, used.size()) << c.name;
        for (int slot = 0; slot < kGpuBuiltinMatrixSlotCount; ++slot)
        {
            const GpuBuiltinMatrixParameter& builtin = parameters.GetBuiltinMatrix(slot);
            EXPECT_EQ(slot == c.slot ? 12 + c.slot : -1, builtin.index) << c.name << " slot " << slot;
            EXPECT_EQ(slot == c.slot ? 4 : 0, builtin.rows) << c.name << " slot " << slot;
            EXPECT_EQ(slot == c.slot ? 4 : 0, builtin.columns) << c.name << " slot " << slot;
            EXPECT_EQ(0, builtin.bufferKey) << c.name;
            EXPECT_EQ(0, builtin.flag) << c.name;
        }
        EXPECT_EQ(c.slot, FindGpuBuiltinMatrixSlot(c.name));
    }
    EXPECT_EQ(-1, FindGpuBuiltinMatrixSlot("glstate_matrix_mvp1"));
    EXPECT_EQ(-1, FindGpuBuiltinMatrixSlot("zanth_ObjectToWorl"));
    EXPECT_EQ(-1, FindGpuBuiltinMatrixSlot(nullptr));
    EXPECT_STREQ("zanth_WorldToObject", GetGpuBuiltinMatrixName(3));
    EXPECT_EQ(nullptr, GetGpuBuiltinMatrixName(6));
    EXPECT_EQ(nullptr, GetGpuBuiltinMatrixName(-1));
}

TEST_F(GpuProgramParametersByName, DeviceValuesKeepTheirFlagsAndBuiltinsInBuffersCarryTheBufferKey)
{
    GpuProgramParameters parameters(kMemShader);
    dynamic_array<int32_t> used(kMemShader);
    const int block = parameters.AddConstantBuffer("PerDraw", 7, 160, 0);
    // Declared as column vectors in a buffer: the slot's flag and the key of (size 160, name 7).
    parameters.AddDeviceValueParam("zanth_ObjectToWorld", 64, 0, 0, 4, 4, block, 3, &used);
    parameters.AddDeviceValueParam("glstate_matrix_mvp", 5, 0, 0, 4, 4, -1, 1, &used);
    parameters.AddDeviceValueParam("_Mats", 2, 2, 0, 4, 4, -1, 3, &used);
    parameters.AddDeviceValueParam("_Tint", 32, 0, 0, 1, 4, block, 0, &used);

    const GpuBuiltinMatrixParameter& objectToWorld = parameters.GetBuiltinMatrix(kGpuBuiltinMatrixObjectToWorld);
    EXPECT_EQ(64, objectToWorld.index);
    EXPECT_EQ(static_cast<int32_t>((160u << 16) | 7u), objectToWorld.bufferKey);
    EXPECT_EQ(1, objectToWorld.flag);
    const GpuBuiltinMatrixParameter& mvp = parameters.GetBuiltinMatrix(kGpuBuiltinMatrixMVP);
    EXPECT_EQ(5, mvp.index);
    EXPECT_EQ(0, mvp.bufferKey);
    EXPECT_EQ(0, mvp.flag);

    ASSERT_EQ(1u, parameters.GetValueParameters().size());
    const GpuValueParameter& mats = parameters.GetValueParameters()[0];
    EXPECT_EQ(Index("_Mats"), mats.nameIndex);
    EXPECT_EQ(2, mats.arraySize);
    EXPECT_EQ(3, mats.flags);
    ASSERT_EQ(1u, parameters.GetConstantBuffer(block).values.size());
    EXPECT_EQ(32, parameters.GetConstantBuffer(block).values[0].index);
    EXPECT_EQ(0, parameters.GetConstantBuffer(block).values[0].flags);
    ASSERT_EQ(2u, used.size());
    EXPECT_TRUE((used[0] == Index("_Mats") && used[1] == Index("_Tint")) ||
                (used[1] == Index("_Mats") && used[0] == Index("_Tint")));
    EXPECT_LT(used[0], used[1]);
}

TEST_F(GpuProgramParametersByName, TheOtherListsTakeTheirEntriesByName)
{
    GpuProgramParameters parameters(kMemShader);
    dynamic_array<int32_t> used(kMemShader);
    parameters.AddTextureParam("_MainTex", 0, -1, 2, &used);
    parameters.AddTextureParam("_MainTex", 1, -1, 3, &used);
    parameters.AddRandomWriteParam("_Output", 2, 5, &used);
    parameters.AddBufferParam("_Data", 1, &used, 3, 8);
    parameters.AddBufferParam("_Plain", 2, &used);
    parameters.AddVectorParam("_Color", 4, 0, 0, 4, -1, &used);
    parameters.AddImageUnit(Index("_Image"), 3);
    parameters.AddAtomicCounterBinding(1);
    parameters.AddAtomicCounterBinding(4);
    parameters.PushTextureParam(GpuTextureParameter{Index("_Pushed"), 9, -1, 2});

    ASSERT_EQ(3u, parameters.GetTextureParameters().size());
    EXPECT_EQ(&parameters.GetTextureParameters()[1], parameters.FindTextureParam(Index("_MainTex"), 3));
    EXPECT_EQ(&parameters.GetTextureParameters()[0], parameters.FindTextureParam(Index("_MainTex"), 2));
    EXPECT_EQ(nullptr, parameters.FindTextureParam(Index("_MainTex"), 4));
    EXPECT_EQ(nullptr, parameters.FindTextureParam(Index("_Other"), 2));
    ASSERT_EQ(1u, parameters.GetRandomWriteParameters().size());
    EXPECT_EQ(Index("_Output"), parameters.GetRandomWriteParameters()[0].nameIndex);
    EXPECT_EQ(2, parameters.GetRandomWriteParameters()[0].index);
    EXPECT_EQ(5, parameters.GetRandomWriteParameters()[0].originalIndex);
    ASSERT_EQ(2u, parameters.GetBufferParameters().size());
    EXPECT_EQ(3, parameters.GetBufferParameters()[0].extra0);
    EXPECT_EQ(8, parameters.GetBufferParameters()[0].extra1);
    EXPECT_EQ(-1, parameters.GetBufferParameters()[1].extra0);
    EXPECT_EQ(-1, parameters.GetBufferParameters()[1].extra1);
    ASSERT_EQ(1u, parameters.GetImageUnits().size());
    EXPECT_EQ(3, parameters.GetImageUnits()[0].unit);
    EXPECT_EQ((std::vector<int32_t>{1, 4}), std::vector<int32_t>(parameters.GetAtomicCounterBindings().begin(),
                                                               parameters.GetAtomicCounterBindings().end()));
    // _MainTex once, _Output, _Data, _Plain, _Color; the pushed texture and the image unit record none.
    EXPECT_EQ(5u, used.size());
    for (const char* name : {"_MainTex", "_Output", "_Data", "_Plain", "_Color"})
        EXPECT_TRUE(std::binary_search(used.begin(), used.end(), Index(name))) << name;
    EXPECT_FALSE(std::binary_search(used.begin(), used.end(), Index("_Pushed")));

    parameters.ClearAtomicCounterBindings();
    EXPECT_EQ(0u, parameters.GetAtomicCounterBindings().size());
    parameters.AddConstantBuffer("A", 1, 16, 0);
    parameters.AddConstantBuffer("B", 2, 16, 1);
    parameters.ClearConstantBuffers();
    EXPECT_EQ(0, parameters.GetConstantBufferCount());
    EXPECT_EQ(0, parameters.AddConstantBuffer("C", 3, 16, 0));
}

TEST(GpuProgramParametersTest, SortOrderCountsAndSizesOfTheSmallCases)
{
    GpuProgramParameters mixed(kMemShader);
    mixed.AddVectorParam(1, 0, 0, 0, 1, -1, nullptr);       // float
    mixed.AddVectorParam(2, 1, 0, 0, 4, -1, nullptr);       // float4
    mixed.AddMatrixParam(3, 2, 0, 0, 4, 4, -1, nullptr);    // float4x4
    mixed.AddVectorParam(4, 3, 0, 0, 2, -1, nullptr);       // float2
    mixed.MakeReady();
    const int32_t order[] = {1, 4, 2, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(order[i], mixed.GetValueParameters()[i].nameIndex) << i;
    EXPECT_EQ(1, mixed.GetScalarCount());
    EXPECT_EQ(2, mixed.GetVectorCount());
    EXPECT_EQ(1, mixed.GetMatrixCount());

    GpuProgramParameters array(kMemShader);
    array.AddVectorParam(1, 0, 3, 0, 1, -1, nullptr);
    array.MakeReady();
    EXPECT_EQ((4 + 12) + 4 + 4 + 4, array.GetPreparedSize());
    GpuProgramParameters single(kMemShader);
    single.AddVectorParam(1, 0, 0, 0, 1, -1, nullptr);
    single.MakeReady();
    EXPECT_EQ(8 + 4 + 4 + 4, single.GetPreparedSize());
    GpuProgramParameters empty(kMemShader);
    empty.MakeReady();
    EXPECT_EQ(12, empty.GetPreparedSize());
}

TEST(GpuProgramParametersTest, TheTestWriterWritesTheBytesThePreparationWrites)
{
    GpuProgramParameters parameters(kMemShader);
    parameters.AddVectorParam(1, 0, 2, 0, 1, -1, nullptr); // float[2]
    parameters.AddVectorParam(2, 1, 0, 0, 4, -1, nullptr); // float4
    parameters.AddMatrixParam(3, 2, 0, 0, 4, 4, -1, nullptr);
    const int block = parameters.AddConstantBuffer("Block", 9, 16, 0);
    parameters.AddVectorParam(4, 0, 0, 0, 1, block, nullptr);
    parameters.AddTextureParam(5, 3, -1, 2, nullptr);
    parameters.AddBufferParam(6, 0, nullptr);
    parameters.MakeReady();

    ShaderPropertySheet sheet(kMemShader);
    const float pair[2] = {1.5f, -2.0f};
    sheet.SetArrayProperty(1, kShaderPropertyFloat, pair, 4, 2);
    const float vector[4] = {1, 2, 3, 4};
    sheet.SetVector(2, vector);
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i);
    sheet.SetMatrix(3, matrix);
    sheet.SetFloat(4, 9.0f);
    sheet.SetBuffer(6, 44);
    dynamic_array<uint8_t> prepared(kMemShader);
    parameters.PrepareValues(&sheet, nullptr, prepared);

    PreparedValuesWriter expected;
    expected.Scalars(0, {1.5f, -2.0f})
        .Vectors(1, {1, 2, 3, 4})
        .Matrices(2, matrix, 1)
        .EndList()
        .Scalars(0, {9.0f})
        .EndList()
        .Textures({{3, -1, 0}})
        .Buffer(0, 44)
        .EndBuffers();
    ASSERT_EQ(expected.Size(), prepared.size());
    EXPECT_EQ(0, memcmp(expected.Data(), prepared.data(), expected.Size()));
}

TEST(GpuProgramParametersTest, TheSparseFormWritesOnlyWhatTheSheetHolds)
{
    GpuProgramParameters parameters(kMemShader);
    parameters.AddVectorParam(1, 0, 4, 0, 1, -1, nullptr);    // float[4]: the sheet holds 2
    parameters.AddVectorParam(2, 1, 0, 0, 1, -1, nullptr);    // missing float: nothing
    parameters.AddVectorParam(3, 2, 2, 0, 4, -1, nullptr);    // float4[2]: the sheet holds 3
    parameters.AddMatrixParam(4, 3, 0, 0, 4, 4, -1, nullptr); // missing matrix: nothing
    const int instancing = parameters.AddConstantBuffer("ZanthInstancing_Props", 9, 16, 0);
    parameters.AddVectorParam(5, 0, 0, 0, 1, instancing, nullptr); // written in the sparse form
    parameters.AddTextureParam(6, 4, 1, 2, nullptr);  // 2D, set
    parameters.AddTextureParam(7, 5, -1, 3, nullptr); // the sheet's is 2D: skipped
    parameters.AddTextureParam(8, 6, -1, 1, nullptr); // any dimension, but id 0: skipped
    parameters.AddBufferParam(10, 0, nullptr);        // missing
    parameters.AddBufferParam(11, 1, nullptr);        // set
    parameters.MakeReady();

    ShaderPropertySheet sheet(kMemShader);
    const float pair[2] = {3.0f, 4.0f};
    sheet.SetArrayProperty(1, kShaderPropertyFloat, pair, 4, 2);
    const float three[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    sheet.SetArrayProperty(3, kShaderPropertyVector, three, 16, 3);
    sheet.SetFloat(5, 0.5f);
    for (int32_t name : {6, 7, 8})
    {
        const int index = sheet.AddNewProperty(name, kShaderPropertyTexture, 32, 0, 0);
        const ShaderPropertyTextureValue texture = {name == 8 ? 0u : static_cast<uint32_t>(200 + name), 2, 0, 0, -1,
                                                    0, 0, 0};
        memcpy(sheet.GetValueAddress(index), &texture, sizeof(texture));
    }
    sheet.SetBuffer(11, 55);

    dynamic_array<uint8_t> prepared(kMemShader);
    parameters.PrepareSheetValues(sheet, prepared);
    PreparedValuesWriter expected;
    expected.Scalars(0, {3.0f, 4.0f})
        .Vectors(2, {1, 2, 3, 4, 5, 6, 7, 8})
        .EndList()
        .Scalars(0, {0.5f})
        .EndList()
        .Textures({{4, 1, 206}})
        .Buffer(1, 55)
        .EndBuffers();
    ASSERT_EQ(expected.Size(), prepared.size());
    EXPECT_EQ(0, memcmp(expected.Data(), prepared.data(), expected.Size()));

    // An empty sheet writes the three ends only.
    ShaderPropertySheet empty(kMemShader);
    dynamic_array<uint8_t> nothing(kMemShader);
    parameters.PrepareSheetValues(empty, nothing);
    PreparedValuesWriter ends;
    ends.EndList().EndList().Textures({}).EndBuffers();
    ASSERT_EQ(ends.Size(), nothing.size());
    EXPECT_EQ(0, memcmp(ends.Data(), nothing.data(), ends.Size()));
}

TEST(ShaderSubProgramTest, TheVariantOwnsItsCodeAndDeviceProgram)
{
    const uint8_t code[5] = {'v', 'e', 'r', 't', 0};
    ShaderSubProgram* variant = ShaderSubProgram::Create(4, code, sizeof(code));
    EXPECT_EQ(4, variant->GetProgramType());
    ASSERT_EQ(5u, variant->GetCode().size());
    EXPECT_EQ('r', variant->GetCode()[2]);
    EXPECT_EQ(nullptr, variant->GetGpuProgram());

    g_ProgramsDestroyed = 0;
    variant->SetGpuProgram(NewCountedProgram());
    variant->SetGpuProgram(NewCountedProgram()); // the first is destroyed
    EXPECT_EQ(1, g_ProgramsDestroyed);
    GpuProgram* taken = variant->TakeGpuProgram();
    EXPECT_EQ(nullptr, variant->GetGpuProgram());
    variant->SetGpuProgram(taken);
    ShaderSubProgram::Destroy(variant);
    EXPECT_EQ(2, g_ProgramsDestroyed);
    ShaderSubProgram::Destroy(nullptr);
}
} // namespace
