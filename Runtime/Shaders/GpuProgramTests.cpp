#include "Runtime/Shaders/GpuProgram.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ParameterPatches.h"
#include "Runtime/Shaders/ShaderPropertyNameSet.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Testing/FakeBuiltinValues.h"
#include "Runtime/Shaders/Testing/PreparedValuesWriter.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace
{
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

std::vector<int32_t> Names(const ShaderPropertyNameSet& set)
{
    return std::vector<int32_t>(set.names.begin(), set.names.end());
}

void SetTextureEntry(ShaderPropertySheet& sheet, int32_t name, uint32_t id, int32_t dimension,
                     int32_t defaultName = -1)
{
    int index = sheet.Find(kShaderPropertyTexture, name);
    if (index < 0)
        index = sheet.AddNewProperty(name, kShaderPropertyTexture, 32, 0, 0);
    const int32_t words[8] = {static_cast<int32_t>(id), dimension, 1, 0, defaultName, -1, -1, -1};
    memcpy(sheet.GetValueAddress(index), words, sizeof(words));
}

TEST(GpuProgramTest, ProgramsReportSupportUntilTheyFail)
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

TEST(GpuProgramParametersTest, DrawCallAndInstancingBuffersArePerDrawAndOutputPartsAreOwnedOnce)
{
    GpuProgramCreateOutput output;
    GpuProgramParameters& parameters = output.CreateParameters();
    EXPECT_EQ(&parameters, &output.CreateParameters());
    EXPECT_EQ(0, parameters.AddConstantBuffer("ZanthDrawCallInfo", 3, 64, 0));
    EXPECT_EQ(1, parameters.AddConstantBuffer("ZanthInstancing_Props", 4, 64, 1));
    EXPECT_EQ(2, parameters.AddConstantBuffer("ZanthPerDraw", 5, 64, 2));
    EXPECT_EQ(3, parameters.AddConstantBuffer("ZanthInstancin", 6, 64, 3));
    const GpuConstantBufferKind expected[] = {kGpuConstantBufferPerDraw, kGpuConstantBufferPerDraw,
                                              kGpuConstantBufferOrdinary, kGpuConstantBufferOrdinary};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], parameters.GetConstantBuffer(i).kind) << i;

    uint32_t& word = output.CreateScratchWord();
    EXPECT_EQ(0u, word);
    EXPECT_EQ(&word, &output.CreateScratchWord());
    ShaderPropertyNameSet usedNames;
    output.usedNames = &usedNames;
    output.Release();
    EXPECT_EQ(nullptr, output.parameters);
    EXPECT_EQ(nullptr, output.channelMask);
    EXPECT_EQ(&usedNames, output.usedNames); // the caller's set is not the record's
}

TEST(GpuProgramParametersTest, AddsRecordEachUserNameOnceAndMakeReadySortsAndSizesTheLists)
{
    GpuProgramParameters parameters(kMemShader);
    ShaderPropertyNameSet used;
    parameters.AddMatrixParam(30, 0, 0, 0, 4, 4, -1, &used);
    parameters.AddVectorParam(20, 1, 3, 0, 4, -1, &used);
    parameters.AddVectorParam(10, 2, 0, 0, 1, -1, &used);
    parameters.AddVectorParam(25, 3, 0, 0, 2, -1, &used);
    parameters.AddVectorParam(20, 4, 0, 0, 4, -1, &used); // a name already recorded
    parameters.AddVectorParam(static_cast<int32_t>(kBuiltinPropertyVector | 5), 5, 0, 0, 4, -1, &used);
    parameters.AddMatrixParam(static_cast<int32_t>(kBuiltinPropertyMatrix | 2), 6, 0, 0, 4, 4, -1, &used);
    parameters.AddTextureParam(static_cast<int32_t>(kBuiltinPropertyTexture | 0), 1, 0, 2, &used);
    parameters.AddTextureParam(40, 0, 0, 2, &used);
    parameters.AddBufferParam(50, 0, &used);
    parameters.AddVectorParam(60, 6, 0, 0, 4, 7, &used); // no such buffer: nothing
    EXPECT_EQ((std::vector<int32_t>{10, 20, 25, 30, 40, 50}), Names(used));
    EXPECT_EQ(ReadWriteSpinLock::kFree, used.lock.GetWord());

    EXPECT_TRUE(parameters.MakeReady());
    EXPECT_EQ(1, parameters.GetScalarCount());
    EXPECT_EQ(4, parameters.GetVectorCount());
    EXPECT_EQ(2, parameters.GetMatrixCount());
    const dynamic_array<GpuValueParameter>& values = parameters.GetValueParameters();
    EXPECT_EQ(10, values[0].nameIndex); // one column first
    EXPECT_EQ(25, values[1].nameIndex); // then two
    EXPECT_EQ(30, values[5].nameIndex); // the matrices last
    // List: scalar 4+4, vectors 2x(4+16) + (4+16x3) + (4+16), matrices 2x(4+64), end 4; textures
    // 4+2x12, buffers 4+20.
    EXPECT_EQ(8 + 40 + 52 + 20 + 136 + 4 + 28 + 24, parameters.GetPreparedSize());
}

TEST(GpuProgramParametersTest, SortOrderCountsAndSizesOfTheSmallCases)
{
    GpuProgramParameters mixed(kMemShader);
    mixed.AddVectorParam(1, 0, 0, 0, 1, -1, nullptr);    // float
    mixed.AddVectorParam(2, 1, 0, 0, 4, -1, nullptr);    // float4
    mixed.AddMatrixParam(3, 2, 0, 0, 4, 4, -1, nullptr); // float4x4
    mixed.AddVectorParam(4, 3, 0, 0, 2, -1, nullptr);    // float2
    EXPECT_TRUE(mixed.MakeReady());
    const int32_t order[] = {1, 4, 2, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(order[i], mixed.GetValueParameters()[i].nameIndex) << i;
    EXPECT_EQ(1, mixed.GetScalarCount());
    EXPECT_EQ(2, mixed.GetVectorCount());
    EXPECT_EQ(1, mixed.GetMatrixCount());

    struct Case
    {
        int32_t arraySize;
        int32_t preparedSize;
    };
    // A float array of 3 counts 4 + 12 bytes, a plain float 8; the ends and empty sections 12.
    for (const Case& c : {Case{3, 16 + 12}, Case{0, 8 + 12}, Case{1, 8 + 12}, Case{-4, 8 + 12}})
    {
        GpuProgramParameters table(kMemShader);
        table.AddVectorParam(1, 0, c.arraySize, 0, 1, -1, nullptr);
        EXPECT_TRUE(table.MakeReady());
        EXPECT_EQ(c.preparedSize, table.GetPreparedSize()) << c.arraySize;
    }
    GpuProgramParameters empty(kMemShader);
    EXPECT_TRUE(empty.MakeReady());
    EXPECT_EQ(12, empty.GetPreparedSize());
}

// Stored sub-programs and blobs carry their sizes unchecked; the prepared buffer counts elements
// in 16 bits, positions in signed 16 bits and sizes in 32.
TEST(GpuProgramParametersTest, TablesThePreparedFormCannotNameAreCutOrRefused)
{
    GpuProgramParameters huge(kMemShader);
    huge.AddVectorParam(1, 0, 70000, 0, 1, -1, nullptr);
    huge.AddMatrixParam(2, 1, 1 << 30, 0, 4, 4, -1, nullptr);
    EXPECT_EQ(GpuProgramParameters::kMaxArraySize, huge.GetValueParameters()[0].arraySize);
    EXPECT_EQ(GpuProgramParameters::kMaxArraySize, huge.GetValueParameters()[1].arraySize);
    EXPECT_TRUE(huge.MakeReady());
    EXPECT_EQ((4 + 4 * 65535) + (4 + 64 * 65535) + 4 + 8, huge.GetPreparedSize());

    GpuProgramParameters longList(kMemShader);
    for (int i = 0; i < GpuProgramParameters::kMaxListParameters; ++i)
        longList.AddVectorParam(i, i, 0, 0, 4, -1, nullptr);
    EXPECT_TRUE(longList.MakeReady());
    longList.AddVectorParam(99999, 0, 0, 0, 4, -1, nullptr);
    EXPECT_FALSE(longList.MakeReady());
    EXPECT_EQ(0, longList.GetPreparedSize());

    GpuProgramParameters longBuffer(kMemShader);
    const int block = longBuffer.AddConstantBuffer("Big", 1, 16, 0);
    for (int i = 0; i <= GpuProgramParameters::kMaxListParameters; ++i)
        longBuffer.AddVectorParam(i, i, 0, 0, 4, block, nullptr);
    EXPECT_FALSE(longBuffer.MakeReady());

    // 600 matrix arrays of 65535 elements: 2.5 GB of values, past what a 32-bit size can hold.
    GpuProgramParameters tooLarge(kMemShader);
    for (int i = 0; i < 600; ++i)
        tooLarge.AddMatrixParam(i, i, 65535, 0, 4, 4, -1, nullptr);
    EXPECT_FALSE(tooLarge.MakeReady());
    EXPECT_EQ(0, tooLarge.GetPreparedSize());
}

TEST(GpuProgramParametersTest, ACopyHasEveryListBufferAndSlotOfTheSource)
{
    GpuProgramParameters source(kMemShader);
    source.AddVectorParam(1, 0, 2, 0, 4, -1, nullptr);
    const int block = source.AddConstantBuffer("Props", 7, 32, 3);
    source.AddMatrixParam(2, 16, 0, 0, 4, 4, block, nullptr);
    source.AddTextureParam(3, 1, 2, 2, nullptr);
    source.AddBufferParam(4, 5, nullptr, 6, 7);
    source.AddImageUnit(5, 2);
    source.AddAtomicCounterBinding(9);
    source.PushTextureParam(GpuTextureParameter{6, 4, -1, 3});
    source.MakeReady();

    GpuProgramParameters copy(kMemShader);
    copy.AddConstantBuffer("Old", 1, 16, 0);
    copy.AddVectorParam(8, 0, 0, 0, 1, -1, nullptr);
    copy.CopyFrom(source);
    EXPECT_EQ(source.GetPreparedSize(), copy.GetPreparedSize());
    EXPECT_EQ(source.GetVectorCount(), copy.GetVectorCount());
    ASSERT_EQ(1u, copy.GetValueParameters().size());
    EXPECT_EQ(0, memcmp(&source.GetValueParameters()[0], &copy.GetValueParameters()[0], sizeof(GpuValueParameter)));
    ASSERT_EQ(1, copy.GetConstantBufferCount());
    const GpuConstantBufferParameters& buffer = copy.GetConstantBuffer(0);
    EXPECT_NE(&source.GetConstantBuffer(0), &buffer);
    EXPECT_EQ(7, buffer.nameIndex);
    EXPECT_EQ(32, buffer.size);
    EXPECT_EQ(3, buffer.bindIndex);
    EXPECT_EQ(1, buffer.matrixCount);
    ASSERT_EQ(1u, buffer.values.size());
    EXPECT_EQ(16, buffer.values[0].index);
    EXPECT_EQ(2u, copy.GetTextureParameters().size());
    EXPECT_EQ(7, copy.GetBufferParameters()[0].extra1);
    EXPECT_EQ(2, copy.GetImageUnits()[0].unit);
    EXPECT_EQ(9, copy.GetAtomicCounterBindings()[0]);

    // The per-draw slots come along too.
    ExecuteRuntimeInitializations();
    GpuProgramParameters withSlot(kMemShader);
    withSlot.AddMatrixParam("glstate_matrix_mvp", 3, 0, 0, 4, 4, -1, nullptr);
    copy.CopyFrom(withSlot);
    EXPECT_EQ(3, copy.GetBuiltinMatrix(kGpuBuiltinMatrixMVP).index);
    EXPECT_EQ(0, copy.GetConstantBufferCount());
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
    parameters.PrepareValues(nullptr, nullptr, ShaderBuiltinValues(), prepared);
    ASSERT_EQ(12u, prepared.size());
    PreparedReader reader{prepared};
    EXPECT_EQ(-1, reader.Short());
    EXPECT_EQ(0, reader.Short());
    EXPECT_EQ(0u, reader.Word());
    EXPECT_EQ(0xFFFFFFFFu, reader.Word());
}

// The table behind the two full-form tests: values found locally, globally, built in and nowhere.
struct FullFormFixture
{
    GpuProgramParameters parameters{kMemShader};
    ShaderPropertySheet local{kMemShader};
    ShaderPropertySheet global{kMemShader};
    FakeBuiltinValues builtins;
    float localMatrix[16];

    static constexpr int32_t kBuiltinTime = static_cast<int32_t>(kBuiltinPropertyVector | 70);
    static constexpr int32_t kBuiltinWhite = static_cast<int32_t>(kBuiltinPropertyTexture | 0);

    // Without makeReady the table keeps no prepared size (its lists are added in sorted order).
    explicit FullFormFixture(bool makeReady = true)
    {
        parameters.AddVectorParam(1, 0, 4, 0, 1, -1, nullptr);     // float[4], 2 held locally
        parameters.AddVectorParam(2, 1, 0, 0, 1, -1, nullptr);     // float, nowhere
        parameters.AddVectorParam(3, 2, 0, 0, 4, -1, nullptr);     // vector, global
        parameters.AddVectorParam(kBuiltinTime, 3, 0, 0, 4, -1, nullptr);
        parameters.AddMatrixParam(4, 4, 2, 0, 4, 4, -1, nullptr);  // matrix[2], nowhere
        parameters.AddMatrixParam(11, 5, 0, 0, 4, 4, -1, nullptr); // matrix, local
        const int instancing = parameters.AddConstantBuffer("ZanthInstancing_Props", 9, 64, 0);
        parameters.AddVectorParam(5, 0, 0, 0, 1, instancing, nullptr);
        parameters.AddTextureParam(6, 7, 2, 2, nullptr);  // local, 2D
        parameters.AddTextureParam(8, 9, -1, 3, nullptr); // local but 2D, asked as 3D: the 3D default
        parameters.AddTextureParam(12, 3, 1, 2, nullptr); // global, no texture, default "white"
        parameters.AddBufferParam(10, 0, nullptr);        // 0 locally, set globally
        if (makeReady)
            parameters.MakeReady();

        const float two[2] = {7.0f, 8.0f};
        local.SetArrayProperty(1, kShaderPropertyFloat, two, 4, 2);
        const float localVector[4] = {1, 1, 1, 1};
        const float globalVector[4] = {5, 6, 7, 8};
        global.SetVector(99, localVector);
        global.SetVector(3, globalVector);
        local.SetVector(99, localVector);
        for (int i = 0; i < 16; ++i)
            localMatrix[i] = 30.0f + static_cast<float>(i);
        local.SetMatrix(11, localMatrix);
        SetTextureEntry(local, 6, 106, 2);
        SetTextureEntry(local, 8, 108, 2);
        SetTextureEntry(global, 12, 0, 0, kBuiltinWhite);
        local.SetBuffer(10, 0);
        global.SetBuffer(10, 77);
        builtins.SetTexture(0, 500, 2);
        builtins.SetDefault(3, 333);
    }

    std::vector<uint8_t> Expected() const
    {
        const float identityThenZero[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        PreparedValuesWriter expected;
        expected.Scalars(0, {7.0f, 8.0f, 0.0f, 0.0f})
            .Scalars(1, {0.0f})
            .Vectors(2, {5, 6, 7, 8})
            .Vectors(3, {70.0f, 70.25f, 70.5f, 70.75f})
            .Matrices(4, identityThenZero, 2)
            .Matrices(5, localMatrix, 1)
            .EndList()
            .EndList() // the per-draw buffer contributes only its end
            .Textures({{7, 2, 106}, {9, -1, 333}, {3, 1, 500}})
            .Buffer(0, 77)
            .EndBuffers();
        return expected.Bytes();
    }
};

TEST(GpuProgramParametersTest, PreparedValuesComeFromTheSheetsTheBuiltinsOrTheDefaults)
{
    FullFormFixture fixture;
    dynamic_array<uint8_t> prepared(kMemShader);
    prepared.push_back(0xAB); // appended after what is there
    bool notReplayable = false;
    fixture.parameters.PrepareValues(&fixture.local, &fixture.global, fixture.builtins.View(), prepared, nullptr,
                                     &notReplayable);
    // Without a source record nothing is recorded, however a texture was found.
    EXPECT_FALSE(notReplayable);
    EXPECT_LE(prepared.size(), static_cast<size_t>(fixture.parameters.GetPreparedSize()) + 1);
    EXPECT_EQ(0xAB, prepared[0]);
    const std::vector<uint8_t> expected = fixture.Expected();
    ASSERT_EQ(expected.size() + 1, prepared.size());
    EXPECT_EQ(0, memcmp(expected.data(), prepared.data() + 1, expected.size()));
}

// The precomputed size only saves growing: a table without it prepares the same bytes.
TEST(GpuProgramParametersTest, ATableWithoutAPreparedSizePreparesTheSameBytes)
{
    FullFormFixture fixture(false);
    ASSERT_EQ(0, fixture.parameters.GetPreparedSize());
    dynamic_array<uint8_t> prepared(kMemShader);
    prepared.push_back(0xAB);
    fixture.parameters.PrepareValues(&fixture.local, &fixture.global, fixture.builtins.View(), prepared);
    const std::vector<uint8_t> expected = fixture.Expected();
    ASSERT_EQ(expected.size() + 1, prepared.size());
    EXPECT_EQ(0xAB, prepared[0]);
    EXPECT_EQ(0, memcmp(expected.data(), prepared.data() + 1, expected.size()));
}

// While a display list is recorded the writer fills given memory and names, in the source record,
// every value a replay must write again: what the global sheet, the built-ins or nothing gave. The
// local sheet's values stay as recorded; a missing texture makes the recording unreplayable.
TEST(GpuProgramParametersTest, TheSourceRecordNamesWhatCameFromOutsideTheLocalSheet)
{
    FullFormFixture fixture;
    std::vector<uint8_t> memory(static_cast<size_t>(fixture.parameters.GetPreparedSize()), 0xEE);
    dynamic_array<uint8_t> output(kMemShader);
    output.assign_external(memory.data(), 0, memory.size());
    dynamic_array<GfxPatchEntry> lists[kGfxPatchKindCount];
    uint32_t totals[kGfxPatchKindCount] = {};
    const GfxPatchTarget target = {lists, totals, 100};
    bool notReplayable = false;
    fixture.parameters.PrepareValues(&fixture.local, &fixture.global, fixture.builtins.View(), output, &target,
                                     &notReplayable);
    ASSERT_FALSE(output.owns_data());
    const std::vector<uint8_t> expected = fixture.Expected();
    ASSERT_EQ(expected.size(), output.size());
    EXPECT_EQ(0, memcmp(expected.data(), memory.data(), expected.size()));
    EXPECT_TRUE(notReplayable); // parameter 8 found no texture

    auto at = [&](const GfxPatchEntry& entry) { return memory.data() + (entry.commandOffset - 100); };
    // Floats: only the missing one (the array is local), by name with no position.
    ASSERT_EQ(1u, lists[kGfxPatchFloat].size());
    EXPECT_EQ(1u, totals[kGfxPatchFloat]);
    EXPECT_EQ(-1, lists[kGfxPatchFloat][0].index);
    EXPECT_EQ(2, lists[kGfxPatchFloat][0].nameId);
    // Vectors: the global one at its position among the global sheet's vectors, and the built-in.
    ASSERT_EQ(2u, lists[kGfxPatchVector].size());
    EXPECT_EQ(1, lists[kGfxPatchVector][0].index);
    EXPECT_EQ(3, lists[kGfxPatchVector][0].nameId);
    const float globalVector[4] = {5, 6, 7, 8};
    EXPECT_EQ(0, memcmp(globalVector, at(lists[kGfxPatchVector][0]), 16));
    EXPECT_EQ(70, lists[kGfxPatchVector][1].index);
    EXPECT_EQ(FullFormFixture::kBuiltinTime, lists[kGfxPatchVector][1].nameId);
    // Matrices: the missing array with both elements; the local matrix stays.
    ASSERT_EQ(1u, lists[kGfxPatchMatrix].size());
    EXPECT_EQ(2, lists[kGfxPatchMatrix][0].count);
    EXPECT_EQ(2u, totals[kGfxPatchMatrix]);
    EXPECT_EQ(4, lists[kGfxPatchMatrix][0].nameId);
    // Textures: the built-in the global entry's default names, under the built-in's own name, with
    // the parameter's texture index and sampler index in the entry's words.
    ASSERT_EQ(1u, lists[kGfxPatchTexture].size());
    const GfxPatchEntry& texture = lists[kGfxPatchTexture][0];
    EXPECT_EQ(0, texture.index);
    EXPECT_EQ(FullFormFixture::kBuiltinWhite, texture.nameId);
    EXPECT_EQ(3, texture.textureDimension);
    EXPECT_EQ(1, texture.textureExtra);
    GpuPreparedTexture written;
    memcpy(&written, at(texture), sizeof(written));
    EXPECT_EQ(500u, written.textureID);
    // The buffer's handle word, from the global sheet.
    ASSERT_EQ(1u, lists[kGfxPatchWord].size());
    uint32_t handle;
    memcpy(&handle, at(lists[kGfxPatchWord][0]), 4);
    EXPECT_EQ(77u, handle);
    EXPECT_EQ(0, lists[kGfxPatchWord][0].index);

    // With the 3D texture found locally the recording can be replayed.
    SetTextureEntry(fixture.local, 8, 108, 3);
    for (auto& list : lists)
        list.clear();
    output.assign_external(memory.data(), 0, memory.size());
    notReplayable = false;
    fixture.parameters.PrepareValues(&fixture.local, &fixture.global, fixture.builtins.View(), output, &target,
                                     &notReplayable);
    EXPECT_FALSE(notReplayable);
}

// The texture section's record: the handle of the record, or when it holds none the default
// handle of the record's dimension: the default table's where the built-ins give one (where "any"
// binds the 2D default although its record holds none), else the default record's (texture 0
// without defaults).
TEST(GpuProgramParametersTest, TextureBindingsFallBackToTheDefaultOfTheirDimension)
{
    FakeBuiltinValues records;
    records.SetDefault(4, 44);
    FakeBuiltinValues handles = records;
    handles.SetDefaultHandle(1, 22);
    handles.SetDefaultHandle(2, 22);
    handles.SetDefaultHandle(4, 45);
    struct Case
    {
        uint32_t id;
        int32_t dimension;
        const FakeBuiltinValues* builtins;
        uint32_t bound;
    };
    const Case cases[] = {
        {33, 4, &records, 33}, {0, 4, &records, 44}, {0, 2, &records, 0}, {0, 4, nullptr, 0},
        {0, 9, &records, 0},   {0, 1, &records, 0},  {33, 4, &handles, 33}, {0, 1, &handles, 22},
        {0, 2, &handles, 22},  {0, 4, &handles, 45}, {0, 9, &handles, 0},   {0, -1, &handles, 0},
    };
    for (const Case& c : cases)
    {
        const int32_t record[5] = {static_cast<int32_t>(c.id), c.dimension, 1, 0, -1};
        const ShaderBuiltinValues view = c.builtins != nullptr ? c.builtins->View() : ShaderBuiltinValues();
        const GpuPreparedTexture binding =
            MakeTextureBinding(reinterpret_cast<const uint8_t*>(record), view, 5, -1);
        EXPECT_EQ(5, binding.textureIndex);
        EXPECT_EQ(-1, binding.samplerIndex);
        EXPECT_EQ(c.bound, binding.textureID) << c.id << " of " << c.dimension << (c.builtins == &handles ? " with handles" : "");
    }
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
        ShaderPropertyNameSet usedSet;
        dynamic_array<int32_t>& used = usedSet.names;
        parameters.AddMatrixParam(c.name, 12 + c.slot, 0, 0, 4, 4, -1, &usedSet);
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
    ShaderPropertyNameSet usedSet;
        dynamic_array<int32_t>& used = usedSet.names;
    const int block = parameters.AddConstantBuffer("PerDraw", 7, 160, 0);
    // Declared as column vectors in a buffer: the slot's flag and the key of (size 160, name 7).
    parameters.AddDeviceValueParam("zanth_ObjectToWorld", 64, 0, 0, 4, 4, block, 3, &usedSet);
    parameters.AddDeviceValueParam("glstate_matrix_mvp", 5, 0, 0, 4, 4, -1, 1, &usedSet);
    parameters.AddDeviceValueParam("_Mats", 2, 2, 0, 4, 4, -1, 3, &usedSet);
    parameters.AddDeviceValueParam("_Tint", 32, 0, 0, 1, 4, block, 0, &usedSet);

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
    ShaderPropertyNameSet usedSet;
        dynamic_array<int32_t>& used = usedSet.names;
    parameters.AddTextureParam("_MainTex", 0, -1, 2, &usedSet);
    parameters.AddTextureParam("_MainTex", 1, -1, 3, &usedSet);
    parameters.AddRandomWriteParam("_Output", 2, 5, &usedSet);
    parameters.AddBufferParam("_Data", 1, &usedSet, 3, 8);
    parameters.AddBufferParam("_Plain", 2, &usedSet);
    parameters.AddVectorParam("_Color", 4, 0, 0, 4, -1, &usedSet);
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
    parameters.PrepareValues(&sheet, nullptr, ShaderBuiltinValues(), prepared);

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
