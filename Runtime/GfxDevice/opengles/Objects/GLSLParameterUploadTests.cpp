#include "Runtime/GfxDevice/opengles/Objects/GLSLParameterUpload.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramUtilities.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Testing/PreparedValuesWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// One program's parameter table and value cache, applied through the upload on the recording
// driver; the device's three operations are recorded as texts, and every glUniform* call with the
// words it handed over.
class GLSLUploadOnDriver : public ::testing::Test
{
protected:
    struct Upload
    {
        std::string name;
        int64_t location;
        int64_t count;
        std::vector<uint32_t> words;
    };

    void SetUp() override
    {
        InitializeFastPropertyNames();
        GLDriverRecord driver = CoreTestDriver();
        m_Driver = std::make_unique<GLCacheOnDriver>(driver);
        m_Driver->GL().Driver().observer = [this](const RecordedGLCall& call) { Observe(call); };
        device = GLSLUploadDevice{&m_Driver->Cache().gl, &constantBuffers, this, &Activate, &SetTextures, &BindBuffer};
    }

    void TearDown() override
    {
        constantBuffers.Release();
        m_Driver.reset();
    }

    // The table made ready and the value cache laid out from it.
    void Ready()
    {
        parameters.MakeReady();
        ASSERT_TRUE(BuildUniformValueCache(cache, parameters));
    }
    // A parameter's position in its list once the table is ready.
    static int16_t PositionOf(const dynamic_array<GpuValueParameter>& values, int32_t nameIndex)
    {
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i].nameIndex == nameIndex)
                return static_cast<int16_t>(i);
        return -1;
    }
    int16_t GlobalPosition(int32_t nameIndex) const { return PositionOf(parameters.GetValueParameters(), nameIndex); }

    void Apply(const PreparedValuesWriter& values)
    {
        ApplyGLSLParameters(device, 7, false, 0, parameters, cache, values.Data(), values.Size());
    }
    // Values with empty constant-buffer lists, textures and buffers after the global list.
    PreparedValuesWriter& FinishGlobal(PreparedValuesWriter& values)
    {
        values.EndList();
        for (int i = 0; i < parameters.GetConstantBufferCount(); ++i)
            values.EndList();
        return values.Textures({}).EndBuffers();
    }

    GpuProgramParameters parameters{kMemShader};
    GpuUniformValueCache cache{kMemShader};
    ConstantBufferState constantBuffers;
    GLSLUploadDevice device = {};
    std::vector<Upload> uploads;
    std::vector<std::string> deviceCalls;

private:
    void Observe(const RecordedGLCall& call)
    {
        if (call.name.rfind("glUniform", 0) != 0)
            return;
        // Components per element from the name: glUniform{N}{f,i}v or glUniformMatrix{N}fv.
        const bool matrix = call.name.rfind("glUniformMatrix", 0) == 0;
        const int n = call.name[matrix ? 15 : 9] - '0';
        const size_t components = matrix ? static_cast<size_t>(n * n) : static_cast<size_t>(n);
        const size_t pointerArgument = matrix ? 3 : 2;
        const uint32_t* words = reinterpret_cast<const uint32_t*>(call.args[pointerArgument]);
        Upload upload = {call.name, static_cast<int32_t>(call.args[0]), static_cast<int64_t>(call.args[1]), {}};
        upload.words.assign(words, words + components * call.args[1]);
        uploads.push_back(upload);
    }
    static void Activate(void* self, uint32_t program, bool, int)
    {
        static_cast<GLSLUploadOnDriver*>(self)->deviceCalls.push_back("activate " + std::to_string(program));
    }
    static void SetTextures(void* self, int count, const GfxTextureBinding* textures)
    {
        std::string text = "textures";
        for (int i = 0; i < count; ++i)
            text += " " + std::to_string(textures[i].unit) + ":" + std::to_string(textures[i].textureID);
        static_cast<GLSLUploadOnDriver*>(self)->deviceCalls.push_back(text);
    }
    static void BindBuffer(void* self, ComputeBufferID buffer, int32_t binding, int32_t counterBinding,
                           int32_t counterOffset)
    {
        static_cast<GLSLUploadOnDriver*>(self)->deviceCalls.push_back(
            "buffer " + std::to_string(buffer) + " at " + std::to_string(binding) + " counter " +
            std::to_string(counterBinding) + "+" + std::to_string(counterOffset));
    }

    std::unique_ptr<GLCacheOnDriver> m_Driver;
};

namespace
{
uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}
} // namespace

// What the shader runtime prepares is what the upload reads: the full form of two sheets (a float
// array padded with zeros, a missing texture bound as its dimension's default) and the sparse form
// of one sheet (only what it holds).
TEST_F(GLSLUploadOnDriver, TheFullAndSparseFormsOfTheWriterUploadAsPrepared)
{
    parameters.AddVectorParam(10, 3, 4, 0, 1, -1, nullptr); // float[4]
    parameters.AddVectorParam(11, 4, 0, 0, 4, -1, nullptr); // float4
    parameters.AddTextureParam(12, 2, -1, 2, nullptr);
    Ready();
    ShaderPropertySheet local(kMemShader);
    const float pair[2] = {1.5f, 2.5f};
    local.SetArrayProperty(10, kShaderPropertyFloat, pair, 4, 2);
    ShaderPropertySheet global(kMemShader);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    global.SetVector(11, color);
    BuiltinTextureValue defaults[7] = {};
    defaults[2] = BuiltinTextureValue{91, 2, 1, 0, -1};
    SetDefaultTextureValues(defaults, nullptr);
    NullGfxDevice builtins;
    dynamic_array<uint8_t> full(kMemShader);
    parameters.PrepareValues(&local, &global, GetShaderBuiltinValues(builtins), full);
    SetDefaultTextureValues(nullptr, nullptr);
    ApplyGLSLParameters(device, 7, false, 0, parameters, cache, full.data(), full.size());
    ASSERT_EQ(2u, uploads.size());
    EXPECT_EQ("glUniform1fv", uploads[0].name);
    EXPECT_EQ(3, uploads[0].location);
    EXPECT_EQ((std::vector<uint32_t>{Bits(1.5f), Bits(2.5f), 0u, 0u}), uploads[0].words);
    EXPECT_EQ("glUniform4fv", uploads[1].name);
    EXPECT_EQ(Bits(0.75f), uploads[1].words[2]);
    EXPECT_EQ((std::vector<std::string>{"activate 7", "textures 2:91"}), deviceCalls);

    uploads.clear();
    deviceCalls.clear();
    const float other[4] = {-1, -2, -3, -4};
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetVector(11, other);
    dynamic_array<uint8_t> sparse(kMemShader);
    parameters.PrepareSheetValues(sheet, sparse);
    ApplyGLSLParameters(device, 7, false, 0, parameters, cache, sparse.data(), sparse.size());
    ASSERT_EQ(1u, uploads.size());
    EXPECT_EQ(4, uploads[0].location);
    EXPECT_EQ(Bits(-3.0f), uploads[0].words[2]);
    EXPECT_EQ((std::vector<std::string>{"activate 7"}), deviceCalls);
}

// Unchanged global values are recognised by their bits: the same value twice uploads once, a value
// with other bits (0.0 after -0.0) uploads again.
TEST_F(GLSLUploadOnDriver, GlobalScalarsSkipOnlyIdenticalBits)
{
    parameters.AddVectorParam(10, 3, 0, 0, 1, -1, nullptr);
    Ready();
    struct Step
    {
        float value;
        bool uploaded;
    };
    const Step steps[] = {{1.5f, true}, {1.5f, false}, {-0.0f, true}, {0.0f, true}, {0.0f, false}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.value);
        uploads.clear();
        PreparedValuesWriter values;
        values.Scalars(GlobalPosition(10), {step.value});
        Apply(FinishGlobal(values));
        ASSERT_EQ(step.uploaded ? 1u : 0u, uploads.size());
        if (step.uploaded)
        {
            EXPECT_EQ("glUniform1fv", uploads[0].name);
            EXPECT_EQ(3, uploads[0].location);
            EXPECT_EQ(std::vector<uint32_t>{Bits(step.value)}, uploads[0].words);
        }
    }
}

TEST_F(GLSLUploadOnDriver, IntegerUniformsTruncateTowardZero)
{
    parameters.AddVectorParam(11, 4, 2, 1, 1, -1, nullptr);
    parameters.AddVectorParam(12, 5, 0, 1, 3, -1, nullptr);
    Ready();
    PreparedValuesWriter values;
    values.Scalars(GlobalPosition(11), {2.9f, -2.9f});
    values.Vectors(GlobalPosition(12), {7.99f, -0.5f, 1e20f, 9.0f});
    Apply(FinishGlobal(values));
    ASSERT_EQ(2u, uploads.size());
    EXPECT_EQ("glUniform1iv", uploads[0].name);
    EXPECT_EQ((std::vector<uint32_t>{2u, static_cast<uint32_t>(-2)}), uploads[0].words);
    // The three components, packed; a value no int holds saturates.
    EXPECT_EQ("glUniform3iv", uploads[1].name);
    EXPECT_EQ((std::vector<uint32_t>{7u, 0u, 0x7FFFFFFFu}), uploads[1].words);
}

// A short vector array is skipped only when every element holds the cache's bits; after a change
// in any element the cache holds the whole new array, so that repeating it is skipped.
TEST_F(GLSLUploadOnDriver, VectorArraysCompareEveryElementWithTheCache)
{
    parameters.AddVectorParam(21, 9, 3, 0, 4, -1, nullptr);
    Ready();
    const std::vector<float> first = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<float> lastChanged = first;
    lastChanged[11] = -12;
    std::vector<float> middleAndLast = first;
    middleAndLast[5] = -6;
    middleAndLast[11] = -12;
    struct Step
    {
        const std::vector<float>* values;
        bool uploaded;
    };
    const Step steps[] = {{&first, true},         {&first, false},         {&lastChanged, true},
                          {&lastChanged, false},   {&middleAndLast, true},  {&middleAndLast, false},
                          {&first, true},          {&first, false}};
    int index = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(index++);
        uploads.clear();
        PreparedValuesWriter values;
        values.Record(GlobalPosition(21), 3, step.values->data(), 48);
        Apply(FinishGlobal(values));
        ASSERT_EQ(step.uploaded ? 1u : 0u, uploads.size());
        if (!step.uploaded)
            continue;
        EXPECT_EQ("glUniform4fv", uploads[0].name);
        EXPECT_EQ(3, uploads[0].count);
        std::vector<uint32_t> expected;
        for (float value : *step.values)
            expected.push_back(Bits(value));
        EXPECT_EQ(expected, uploads[0].words);
    }
}

// Short arrays are compared with the cache, long ones are sent every time.
TEST_F(GLSLUploadOnDriver, LongArraysAreUploadedEveryTime)
{
    parameters.AddVectorParam(13, 1, 100, 0, 1, -1, nullptr);
    parameters.AddVectorParam(14, 2, 64, 0, 1, -1, nullptr);
    parameters.AddVectorParam(15, 6, 16, 0, 4, -1, nullptr);
    parameters.AddVectorParam(16, 8, 17, 0, 4, -1, nullptr);
    Ready();
    const std::vector<float> hundred(100, 0.25f);
    const std::vector<float> vectors16(64, 0.5f);
    const std::vector<float> vectors17(68, 0.5f);
    for (int apply = 0; apply < 2; ++apply)
    {
        uploads.clear();
        PreparedValuesWriter values;
        values.Record(GlobalPosition(13), 100, hundred.data(), 400);
        values.Record(GlobalPosition(14), 64, hundred.data(), 256);
        values.Record(GlobalPosition(15), 16, vectors16.data(), 256);
        values.Record(GlobalPosition(16), 17, vectors17.data(), 272);
        Apply(FinishGlobal(values));
        std::vector<int64_t> locations;
        for (const Upload& upload : uploads)
            locations.push_back(upload.location);
        if (apply == 0)
            EXPECT_EQ((std::vector<int64_t>{1, 2, 6, 8}), locations);
        else
            EXPECT_EQ((std::vector<int64_t>{1, 8}), locations);
    }
}

// A record may claim more elements than the parameter's array holds: the data is stepped over, but
// only the array's elements reach GL or the cache.
TEST_F(GLSLUploadOnDriver, ElementCountsAreCutToTheParameterArray)
{
    parameters.AddVectorParam(17, 2, 2, 0, 1, -1, nullptr);
    parameters.AddVectorParam(18, 3, 0, 0, 4, -1, nullptr);
    parameters.AddVectorParam(19, 4, 0, 0, 1, -1, nullptr);
    Ready();
    PreparedValuesWriter values;
    values.Scalars(GlobalPosition(17), {1, 2, 3, 4, 5, 6, 7});
    values.Vectors(GlobalPosition(18), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    values.Scalars(GlobalPosition(19), {42});
    Apply(FinishGlobal(values));
    ASSERT_EQ(3u, uploads.size());
    EXPECT_EQ(2, uploads[0].count);
    EXPECT_EQ((std::vector<uint32_t>{Bits(1), Bits(2)}), uploads[0].words);
    EXPECT_EQ(1, uploads[1].count);
    EXPECT_EQ(std::vector<uint32_t>{Bits(42)}, uploads[2].words);
}

TEST_F(GLSLUploadOnDriver, DamagedRecordsEndTheWalk)
{
    parameters.AddVectorParam(20, 2, 0, 0, 1, -1, nullptr);
    Ready();
    // A position outside the list.
    PreparedValuesWriter outside;
    outside.Scalars(5, {1}).Scalars(GlobalPosition(20), {2});
    Apply(FinishGlobal(outside));
    EXPECT_TRUE(uploads.empty());
    // A count whose data runs past the buffer's end.
    PreparedValuesWriter truncated;
    const float one = 1;
    truncated.Record(GlobalPosition(20), 1000, &one, 4);
    Apply(truncated);
    EXPECT_TRUE(uploads.empty());
    EXPECT_EQ((std::vector<std::string>{"activate 7", "activate 7"}), deviceCalls);
}

// One-element float4 records are found by position wherever they come, among records of other
// kinds, and only their changes are sent.
TEST_F(GLSLUploadOnDriver, Float4RecordsAreFoundInAnyOrderAmongOtherKinds)
{
    parameters.AddVectorParam(60, 1, 0, 0, 1, -1, nullptr);
    parameters.AddVectorParam(61, 2, 0, 0, 4, -1, nullptr);
    parameters.AddVectorParam(62, 3, 2, 0, 4, -1, nullptr);
    parameters.AddVectorParam(63, 4, 0, 1, 4, -1, nullptr);
    parameters.AddVectorParam(64, 5, 0, 0, 4, -1, nullptr);
    Ready();
    struct Step
    {
        float changing;
        std::vector<int64_t> locations;
    };
    const Step steps[] = {{1, {5, 1, 3, 2, 4}}, {1, {}}, {2, {3}}, {2, {}}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.changing);
        uploads.clear();
        PreparedValuesWriter values;
        values.Vectors(GlobalPosition(64), {5, 5, 5, 5});
        values.Scalars(GlobalPosition(60), {1});
        values.Vectors(GlobalPosition(62), {3, 3, 3, step.changing});
        values.Vectors(GlobalPosition(61), {2, 2, 2, 2});
        values.Vectors(GlobalPosition(63), {4.5f, 4, 4, 4});
        Apply(FinishGlobal(values));
        std::vector<int64_t> locations;
        for (const Upload& upload : uploads)
            locations.push_back(upload.location);
        ASSERT_EQ(step.locations, locations);
        for (const Upload& upload : uploads)
        {
            if (upload.location == 3)
            {
                EXPECT_EQ("glUniform4fv", upload.name);
                EXPECT_EQ(1, upload.count);
                EXPECT_EQ((std::vector<uint32_t>{Bits(3), Bits(3), Bits(3), Bits(step.changing)}), upload.words);
            }
            if (upload.location == 4)
            {
                EXPECT_EQ("glUniform4iv", upload.name);
                EXPECT_EQ((std::vector<uint32_t>{4, 4, 4, 4}), upload.words);
            }
        }
    }
}

// A float4 record the buffer cuts short ends the walk; an end header with a count still ends its
// list (its position bits index the last of four table entries, which holds no float4), so that the
// sections after it are read.
TEST_F(GLSLUploadOnDriver, Float4RecordsAreBoundedByTheBufferAndTheListEnd)
{
    parameters.AddVectorParam(65, 2, 0, 0, 4, -1, nullptr);
    parameters.AddVectorParam(66, 3, 0, 0, 4, -1, nullptr);
    parameters.AddVectorParam(67, 4, 0, 0, 4, -1, nullptr);
    Ready();
    const float components[4] = {1, 2, 3, 4};
    PreparedValuesWriter cut;
    cut.Vectors(GlobalPosition(65), {1, 2, 3, 4}).Record(GlobalPosition(66), 1, components, 12);
    Apply(cut);
    ASSERT_EQ(1u, uploads.size());
    EXPECT_EQ(2, uploads[0].location);

    uploads.clear();
    PreparedValuesWriter ended;
    ended.Vectors(GlobalPosition(66), {1, 2, 3, 4});
    ended.Record(-1, 0xFFFF, nullptr, 0);
    ended.Textures({{4, -1, 77}}).EndBuffers();
    Apply(ended);
    ASSERT_EQ(1u, uploads.size());
    EXPECT_EQ(3, uploads[0].location);
    EXPECT_EQ("textures 4:77", deviceCalls.back());
}

// The cache describes the table it was laid out from. Values applied with another table (even one
// of the same form) are all sent, every time, and the cache is left as it was: its words say nothing
// about that table's parameters.
TEST_F(GLSLUploadOnDriver, ATableTheCacheWasNotLaidOutForIsSentWhole)
{
    GpuProgramParameters twin{kMemShader};
    for (GpuProgramParameters* table : {&parameters, &twin})
    {
        table->AddVectorParam(70, 3, 0, 0, 1, -1, nullptr);
        table->AddVectorParam(71, 4, 0, 0, 4, -1, nullptr);
    }
    twin.MakeReady();
    Ready();
    PreparedValuesWriter values;
    values.Scalars(GlobalPosition(70), {1.5f}).Vectors(GlobalPosition(71), {1, 2, 3, 4});
    FinishGlobal(values);
    for (int apply = 0; apply < 2; ++apply)
    {
        uploads.clear();
        ApplyGLSLParameters(device, 7, false, 0, twin, cache, values.Data(), values.Size());
        EXPECT_EQ(2u, uploads.size()) << apply;
    }
    for (size_t i = 0; i < cache.GetValueCount(); ++i)
        EXPECT_EQ(0x7FC00000u, Bits(cache.GetValues()[i])) << i;

    // Its own table still skips what it sent.
    std::vector<size_t> counts;
    for (int apply = 0; apply < 2; ++apply)
    {
        uploads.clear();
        Apply(values);
        counts.push_back(uploads.size());
    }
    EXPECT_EQ((std::vector<size_t>{2, 0}), counts);
}

TEST_F(GLSLUploadOnDriver, MatricesByShapeGlobalAndInABlock)
{
    parameters.AddMatrixParam(30, 1, 0, 0, 4, 4, -1, nullptr);
    parameters.AddDeviceValueParam("_Columns", 2, 0, 0, 4, 4, -1, 3, nullptr);
    parameters.AddMatrixParam(31, 3, 2, 0, 3, 3, -1, nullptr);
    parameters.AddMatrixParam(32, 4, 0, 0, 4, 3, -1, nullptr);
    const int block = parameters.AddConstantBuffer("Block", 40, 128, 2);
    parameters.AddMatrixParam(33, 8, 2, 0, 3, 3, block, nullptr);
    parameters.AddMatrixParam(34, 80, 0, 0, 4, 3, block, nullptr);
    parameters.AddMatrixParam(35, 84, 0, 0, 2, 2, block, nullptr);
    Ready();
    constantBuffers.Create(40, 128, nullptr);
    float matrices[32];
    for (int i = 0; i < 32; ++i)
        matrices[i] = static_cast<float>(i + 1);
    FastPropertyName columnsName;
    columnsName.Init("_Columns");
    const int16_t columns = PositionOf(parameters.GetValueParameters(), columnsName.index);
    const dynamic_array<GpuValueParameter>& blockValues = parameters.GetConstantBuffer(block).values;
    PreparedValuesWriter values;
    values.Matrices(GlobalPosition(30), matrices, 1);
    values.Matrices(columns, matrices, 1);
    values.Matrices(GlobalPosition(31), matrices, 2);
    values.Matrices(GlobalPosition(32), matrices, 1);
    values.EndList();
    values.Matrices(PositionOf(blockValues, 33), matrices, 2);
    values.Matrices(PositionOf(blockValues, 34), matrices, 1);
    values.Matrices(PositionOf(blockValues, 35), matrices, 1);
    values.EndList().Textures({}).EndBuffers();
    Apply(values);

    ASSERT_EQ(3u, uploads.size());
    EXPECT_EQ("glUniformMatrix4fv", uploads[0].name);
    EXPECT_EQ("glUniform4fv", uploads[1].name);
    EXPECT_EQ(4, uploads[1].count);
    EXPECT_EQ("glUniformMatrix3fv", uploads[2].name);
    EXPECT_EQ(2, uploads[2].count);
    // The upper-left 3x3 of each element, column by column.
    const std::vector<uint32_t> reduced = {Bits(1),  Bits(2),  Bits(3),  Bits(5),  Bits(6),  Bits(7),
                                           Bits(9),  Bits(10), Bits(11), Bits(17), Bits(18), Bits(19),
                                           Bits(21), Bits(22), Bits(23), Bits(25), Bits(26), Bits(27)};
    EXPECT_EQ(reduced, uploads[2].words);

    // In the block: 36 bytes per element at the parameter's offset; 4x3 and 2x2 write nothing.
    ASSERT_EQ(1, constantBuffers.GetCount());
    const ConstantBufferState::Entry& entry = constantBuffers.GetEntry(0);
    std::vector<uint32_t> shadow(32);
    memcpy(shadow.data(), entry.shadow, 128);
    std::vector<uint32_t> expected(32, 0);
    std::copy(reduced.begin(), reduced.end(), expected.begin() + 2);
    EXPECT_EQ(expected, shadow);
    EXPECT_EQ(2, entry.bindPoint);
    EXPECT_EQ(1, entry.dirty);
}

TEST_F(GLSLUploadOnDriver, BlockValuesGoToTheShadowAndUnknownBlocksAreSkipped)
{
    parameters.AddVectorParam(50, 9, 0, 0, 1, -1, nullptr);
    const int known = parameters.AddConstantBuffer("Known", 41, 64, 1);
    parameters.AddVectorParam(51, 0, 0, 0, 1, known, nullptr);
    parameters.AddVectorParam(52, 4, 3, 1, 1, known, nullptr);
    parameters.AddVectorParam(53, 52, 0, 1, 3, known, nullptr);
    const int unknown = parameters.AddConstantBuffer("Unknown", 42, 16, 3);
    parameters.AddVectorParam(54, 0, 0, 0, 1, unknown, nullptr);
    Ready();
    constantBuffers.Create(41, 64, nullptr);
    const dynamic_array<GpuValueParameter>& knownValues = parameters.GetConstantBuffer(known).values;
    PreparedValuesWriter values;
    values.EndList();
    values.Scalars(PositionOf(knownValues, 51), {0.75f});
    values.Scalars(PositionOf(knownValues, 52), {1.9f, -1.9f, 3});
    values.Vectors(PositionOf(knownValues, 53), {4.5f, 5.5f, -6.5f, 99});
    values.EndList();
    values.Scalars(0, {8}).EndList();
    values.Textures({{2, -1, 71}, {5, 0, 72}});
    values.Buffer(0, 0).Buffer(5, 81).Buffer(0, 82).EndBuffers();
    parameters.AddBufferParam(60, 3, nullptr, 1, 8);
    // Buffer parameters only matter to the buffer section; the lists above stay as they were.
    Apply(values);

    EXPECT_TRUE(uploads.empty());
    const ConstantBufferState::Entry& entry = constantBuffers.GetEntry(0);
    std::vector<uint32_t> shadow(16);
    memcpy(shadow.data(), entry.shadow, 64);
    std::vector<uint32_t> expected(16, 0);
    expected[0] = Bits(0.75f);
    // Integer array elements in 16-byte slots, truncated.
    expected[1] = 1;
    expected[5] = static_cast<uint32_t>(-1);
    expected[9] = 3;
    // One integer vector of three: its components only.
    expected[13] = 4;
    expected[14] = 5;
    expected[15] = static_cast<uint32_t>(-6);
    EXPECT_EQ(expected, shadow);
    EXPECT_EQ((std::vector<std::string>{"activate 7", "textures 2:71 5:72", "buffer 82 at 3 counter 1+8"}),
              deviceCalls);
}

// A word that does not change leaves the buffer clean; a changed one makes it dirty.
TEST_F(GLSLUploadOnDriver, ConstantBufferWritesMarkOnlyChanges)
{
    constantBuffers.Create(5, 32, nullptr);
    ConstantBufferState::Entry& entry = const_cast<ConstantBufferState::Entry&>(constantBuffers.GetEntry(0));
    entry.dirty = 0;
    const float zero = 0;
    const float one = 1;
    constantBuffers.Write(0, 4, &zero, 4);
    EXPECT_EQ(0, entry.dirty);
    const float zeros[4] = {};
    constantBuffers.Write(0, 16, zeros, 16);
    EXPECT_EQ(0, entry.dirty);
    constantBuffers.Write(0, 28, &one, 4);
    EXPECT_EQ(1, entry.dirty);
    entry.dirty = 0;
    // Ranges outside the buffer are ignored.
    constantBuffers.Write(0, 30, &one, 4);
    constantBuffers.Write(0, -4, &one, 4);
    constantBuffers.Write(1, 0, &one, 4);
    EXPECT_EQ(0, entry.dirty);
}

// The device's list is keyed by the pair: (65536, 16) and (0, 17) share name | size << 16 but are
// two buffers; the same pair twice is one.
TEST(ConstantBufferState, EntriesAreMatchedOnNameAndSize)
{
    ConstantBufferState state;
    state.Create(65536, 16, nullptr);
    state.Create(0, 17, nullptr);
    state.Create(65536, 16, nullptr);
    const uint8_t filled[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    state.Create(0, 16, filled);
    ASSERT_EQ(3, state.GetCount());
    EXPECT_EQ(0, state.Find(65536, -1, 16));
    EXPECT_EQ(1, state.Find(0, 4, 17));
    EXPECT_EQ(2, state.Find(0, -1, 16));
    EXPECT_EQ(-1, state.Find(1, -1, 16));
    EXPECT_EQ(4, state.GetEntry(1).bindPoint);
    EXPECT_EQ(-1, state.GetEntry(0).bindPoint);
    EXPECT_EQ(0, memcmp(filled, state.GetEntry(2).shadow, 16));
    // 64 KiB blocks (the rasteriser's limit) are registered; larger ones are not.
    state.Create(3, 65536, nullptr);
    state.Create(3, 65537, nullptr);
    EXPECT_EQ(4, state.GetCount());
    EXPECT_EQ(3, state.Find(3, -1, 65536));
    state.ResetBindings();
    EXPECT_EQ(-1, state.GetEntry(1).bindPoint);
}
