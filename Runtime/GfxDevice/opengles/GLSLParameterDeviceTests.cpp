#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/GLSLProgram.h"
#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Testing/PreparedValuesWriter.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
uintptr_t DrawTestContext()
{
    return 0x3000;
}

const char kTwoStageSource[] = "#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef FRAGMENT\nvoid main(){}\n#endif\n";

// The row-major product a × b of two column-major matrices, written out here so that the expected
// matrices do not come from the device's own arithmetic.
Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.Get(row, k) * b.Get(k, column);
            out.Get(row, column) = sum;
        }
    return out;
}

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::kIdentity;
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}
} // namespace

// A device whose state cache runs on the recording driver with its buffer pool, and one linked
// program made for it (the driver answers that every stage compiles and every program links).
class GLSLDeviceOnDriver : public ::testing::Test
{
protected:
    struct Sent
    {
        std::string name;
        int64_t location;
        std::vector<float> values;
    };

    void SetUp() override
    {
        InitializeFastPropertyNames();
        SetGLXContextHandleQuery(&DrawTestContext);
        GLDriverRecord driver = CoreTestDriver();
        driver.observer = [this](const RecordedGLCall& call) { Observe(call); };
        m_GL = std::make_unique<RecordingGL>(driver);
        void* memory = NewWithLabel(sizeof(GfxDeviceGLES), kMemGfxDevice, 16, __FILE__, __LINE__);
        device = new (memory) GfxDeviceGLES();
        GLDetectionOptions options = {};
        options.drmDeviceFolder = "/nonexistent/drm/card";
        int level = kGLContextLevelGL45;
        QuietConsole quiet;
        device->GetStateCache().Init(*m_Caps, m_GLCaps, level, options);
        m_Contexts.MakeCurrent(device->GetStateCache());
        CreateBufferPool(device->GetStateCache());
        const GLSLProgramContext context = {&device->GetStateCache(), &m_GLCaps, 16, false, device,
                                            &GfxDeviceGLES::ActivateProgramHook,
                                            &GfxDeviceGLES::CreateConstantBufferHook};
        program = NewGLSLGpuProgram(6, kTwoStageSource, sizeof(kTwoStageSource) - 1, m_Output, context);
        ASSERT_TRUE(program->IsSupported());
        ASSERT_NE(0u, program->GetProgramName());
    }

    void TearDown() override
    {
        if (program != nullptr)
            device->DestroyGpuProgram(program);
        device->GetConstantBufferState().Release();
        DestroyBufferPool();
        m_Contexts.Clear(device->GetStateCache());
        ZANTH_DELETE(device, kMemGfxDevice);
        m_GL.reset();
        SetGLXContextHandleQuery(nullptr);
        SetGLDeviceCaps(nullptr);
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
    }

    // Binds the program with the table and values that name no value, texture or buffer.
    void Bind() { Bind(parameters); }
    void Bind(GpuProgramParameters& table)
    {
        table.MakeReady();
        PreparedValuesWriter values;
        values.EndList();
        for (int i = 0; i < table.GetConstantBufferCount(); ++i)
            values.EndList();
        values.Textures({}).EndBuffers();
        device->BindPassPrograms(program, &table, values.Data(), values.Size());
    }
    void Draw()
    {
        sent.clear();
        m_GL->ClearCalls();
        device->PrepareDraw();
    }
    // The same through the draws' own entry, whose world change alone is one compare.
    void DrawAfterWorldChange()
    {
        sent.clear();
        m_GL->ClearCalls();
        device->BeforeDrawCall();
    }
    std::vector<std::string> SentNames() const
    {
        std::vector<std::string> names;
        for (const Sent& s : sent)
            names.push_back(s.name + "@" + std::to_string(s.location));
        return names;
    }
    std::vector<std::string> CallsNamed(const char* name) const
    {
        std::vector<std::string> calls;
        for (const RecordedGLCall& call : m_GL->Calls())
            if (call.name == name)
                calls.push_back(GLCallText(call.name, call.args));
        return calls;
    }
    // As a switch of contexts does: the cache forces GL's defaults and trusts its shadow again.
    void InvalidateStateCache() { device->GetStateCache().Invalidate(m_Contexts); }
    static std::vector<float> Floats(const Matrix4x4f& m) { return std::vector<float>(m.GetPtr(), m.GetPtr() + 16); }

    GfxDeviceGLES* device = nullptr;
    GLSLGpuProgram* program = nullptr;
    GpuProgramParameters parameters{kMemShader};
    std::vector<Sent> sent;
    // Every call since the test last emptied it.
    std::vector<RecordedGLCall> m_GLCalls;

private:
    void Observe(const RecordedGLCall& call)
    {
        const std::vector<uint64_t>& a = call.args;
        if (call.name == "glGetShaderiv" && a[1] == GL_COMPILE_STATUS)
            *reinterpret_cast<GLint*>(a[2]) = GL_TRUE;
        else if (call.name == "glGetProgramiv")
            *reinterpret_cast<GLint*>(a[2]) = a[1] == GL_LINK_STATUS ? GL_TRUE : 0;
        m_GLCalls.push_back(call);
        if (call.name == "glUniformMatrix4fv" || call.name == "glUniform4fv")
        {
            const float* values = reinterpret_cast<const float*>(a[call.name == "glUniform4fv" ? 2 : 3]);
            sent.push_back(Sent{call.name, static_cast<int32_t>(a[0]), std::vector<float>(values, values + 16)});
        }
    }

    std::unique_ptr<GraphicsCaps> m_Caps = std::make_unique<GraphicsCaps>();
    GLDeviceCaps m_GLCaps = {};
    std::unique_ptr<RecordingGL> m_GL;
    GLContextDataMap m_Contexts;
    GpuProgramCreateOutput m_Output;
};

// Matrices are sent only when their inputs changed since the last draw: nothing for unchanged ones,
// only the model-view-projection for a new projection, the object matrices and the MVP for a new
// world matrix.
TEST_F(GLSLDeviceOnDriver, BuiltinMatricesFollowTheirDirtyBits)
{
    parameters.AddMatrixParam("glstate_matrix_mvp", 5, 0, 0, 4, 4, -1, nullptr);
    parameters.AddMatrixParam("zanth_ObjectToWorld", 6, 0, 0, 4, 4, -1, nullptr);
    parameters.AddDeviceValueParam("glstate_matrix_modelview0", 7, 4, 0, 4, 4, -1, 3, nullptr);
    const Matrix4x4f world = Translation(1, 2, 3);
    const Matrix4x4f view = Translation(0, 0, -10);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    Bind();
    Draw();
    EXPECT_EQ((std::vector<std::string>{"glUniformMatrix4fv@5", "glUniform4fv@7", "glUniformMatrix4fv@6"}),
              SentNames());
    ASSERT_EQ(3u, sent.size());
    const Matrix4x4f modelView = Product(view, world);
    EXPECT_EQ(Floats(Product(device->GetDeviceProjectionMatrix(), modelView)), sent[0].values);
    EXPECT_EQ(Floats(modelView), sent[1].values);
    EXPECT_EQ(Floats(world), sent[2].values);

    Draw();
    EXPECT_TRUE(sent.empty());

    Matrix4x4f projection = Matrix4x4f::kIdentity;
    projection.Get(0, 0) = 0.5f;
    device->SetProjectionMatrix(projection);
    Draw();
    EXPECT_EQ(std::vector<std::string>{"glUniformMatrix4fv@5"}, SentNames());

    device->SetWorldMatrix(Translation(4, 0, 0));
    Draw();
    EXPECT_EQ((std::vector<std::string>{"glUniformMatrix4fv@5", "glUniform4fv@7", "glUniformMatrix4fv@6"}),
              SentNames());
    EXPECT_EQ(0u, device->GetMatrixDirtyFlags());

    // BeforeDrawCall after a world change alone sends the model-view-projection alone only for a
    // program that reads nothing else: this one is sent every slot the world makes stale.
    device->SetWorldMatrix(Translation(5, 0, 0));
    sent.clear();
    device->BeforeDrawCall();
    EXPECT_EQ((std::vector<std::string>{"glUniformMatrix4fv@5", "glUniform4fv@7", "glUniformMatrix4fv@6"}),
              SentNames());
    EXPECT_TRUE(device->IsDrawPrepared());
}

namespace
{
// A matrix of awkward fractions, so that products round and the order of the products shows.
Matrix4x4f Awkward(uint32_t seed)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        m.m_Data[i] = static_cast<float>(static_cast<int32_t>(seed >> 8) % 2000 - 1000) / 333.0f;
    }
    return m;
}

bool SameBytes(const std::vector<float>& sent, const Matrix4x4f& expected)
{
    return sent.size() == 16 && memcmp(sent.data(), expected.GetPtr(), sizeof(float) * 16) == 0;
}
} // namespace

// Whatever the device reuses between draws, every model-view-projection it sends has the bytes of
// device projection x (view x world) made whole, and the model-view those of view x world: along a
// run of worlds that differ in one column, in a column's zeros' signs alone, and across new views,
// new projections, a model-view asked for between draws and a bind of the program.
TEST_F(GLSLDeviceOnDriver, EveryModelViewProjectionHasTheBytesOfTheWholeProducts)
{
    parameters.AddMatrixParam("glstate_matrix_mvp", 5, 0, 0, 4, 4, -1, nullptr);
    parameters.AddMatrixParam("glstate_matrix_modelview0", 7, 0, 0, 4, 4, -1, nullptr);
    // A row of positive entries: a column of -0 then makes a -0 of the model-view, one of +0 a +0.
    Matrix4x4f view = Awkward(1);
    for (int column = 0; column < 4; ++column)
        view.Get(0, column) = std::fabs(view.Get(0, column)) + 0.5f;
    device->SetViewMatrix(view);
    device->SetProjectionMatrix(Awkward(2));
    Bind();

    const Matrix4x4f general = Awkward(3);
    Matrix4x4f moved = general;
    moved.Get(0, 3) += 7.25f;
    Matrix4x4f flatX = moved;
    for (int row = 0; row < 4; ++row)
        flatX.Get(row, 0) = 0.0f;
    Matrix4x4f flatXNegative = flatX;
    for (int row = 0; row < 4; ++row)
        flatXNegative.Get(row, 0) = -0.0f;
    Matrix4x4f turned = moved;
    turned.Get(1, 2) = 0.125f;

    struct Step
    {
        const char* what;
        const Matrix4x4f* world;
        const Matrix4x4f* newView;
        const Matrix4x4f* newProjection;
        bool askModelView;
        bool bindAgain;
    };
    const Matrix4x4f otherView = Awkward(4);
    const Matrix4x4f otherProjection = Awkward(5);
    const Step steps[] = {
        {"first draw", &general, nullptr, nullptr, false, false},
        {"translation moved", &moved, nullptr, nullptr, false, false},
        {"x column all +0", &flatX, nullptr, nullptr, false, false},
        {"x column all -0", &flatXNegative, nullptr, nullptr, false, false},
        {"x column +0 again", &flatX, nullptr, nullptr, false, false},
        {"one rotation entry", &turned, nullptr, nullptr, false, false},
        {"new view, same world", &turned, &otherView, nullptr, false, false},
        {"new projection, same world", &turned, nullptr, &otherProjection, false, false},
        {"model-view asked between draws", &moved, nullptr, nullptr, true, false},
        {"bound again", &general, nullptr, nullptr, false, true},
        {"back to the first view", &moved, &view, nullptr, false, false},
    };
    for (const Step& step : steps)
    {
        if (step.newView != nullptr)
            device->SetViewMatrix(*step.newView);
        if (step.newProjection != nullptr)
            device->SetProjectionMatrix(*step.newProjection);
        device->SetWorldMatrix(*step.world);
        if (step.askModelView)
            device->GetWorldViewMatrix();
        if (step.bindAgain)
            Bind();
        Draw();
        Matrix4x4f modelView, mvp;
        MultiplyMatrices4x4Nested(device->GetDeviceProjectionMatrix(), device->GetViewMatrix(), *step.world,
                                  modelView, mvp);
        ASSERT_EQ((std::vector<std::string>{"glUniformMatrix4fv@5", "glUniformMatrix4fv@7"}), SentNames()) << step.what;
        EXPECT_TRUE(SameBytes(sent[0].values, mvp)) << step.what;
        EXPECT_TRUE(SameBytes(sent[1].values, modelView)) << step.what;
        EXPECT_EQ(0, memcmp(device->GetWorldViewMatrix().GetPtr(), modelView.GetPtr(), sizeof(float) * 16)) << step.what;
    }

    // The fixture tells the orders and the zeros' signs apart: otherwise the steps above could pass
    // with the view and projection multiplied first or columns compared as numbers.
    Matrix4x4f unused, wanted, projectedView, leftFirst;
    MultiplyMatrices4x4Nested(Awkward(2), view, general, unused, wanted);
    MultiplyMatrices4x4(Awkward(2), view, projectedView);
    MultiplyMatrices4x4(projectedView, general, leftFirst);
    EXPECT_NE(0, memcmp(wanted.GetPtr(), leftFirst.GetPtr(), sizeof(float) * 16));
    Matrix4x4f positive, negative;
    MultiplyMatrices4x4(view, flatX, positive);
    MultiplyMatrices4x4(view, flatXNegative, negative);
    EXPECT_NE(0, memcmp(positive.GetPtr(), negative.GetPtr(), sizeof(float) * 16));
}

// A program that reads the model-view-projection alone gets it as its table declares it, each bind
// deciding anew: a plain matrix uniform, an array of four vectors, or a matrix inside a block; the
// bytes are those of device projection x (view x world) for every world of a run, the prepare's and
// BeforeDrawCall's after a world change alone (with the model-view read before it and after).
TEST_F(GLSLDeviceOnDriver, AModelViewProjectionReadAloneGoesAsItsTableDeclaresIt)
{
    FastPropertyName blockName;
    blockName.Init("PerDrawMVP");
    GpuProgramParameters plain{kMemShader};
    plain.AddMatrixParam("glstate_matrix_mvp", 5, 0, 0, 4, 4, -1, nullptr);
    GpuProgramParameters vectors{kMemShader};
    vectors.AddDeviceValueParam("glstate_matrix_mvp", 5, 4, 0, 4, 4, -1, 3, nullptr);
    GpuProgramParameters inBlock{kMemShader};
    const int block = inBlock.AddConstantBuffer("PerDrawMVP", blockName.index, 128, 1);
    inBlock.AddMatrixParam("glstate_matrix_mvp", 64, 0, 0, 4, 4, block, nullptr);
    device->SetViewMatrix(Translation(0, 0, -10));
    device->SetProjectionMatrix(Product(Translation(0.5f, 0, 0), Translation(0, 0.25f, 0)));

    struct Case
    {
        const char* what;
        GpuProgramParameters* table;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"plain", &plain, {"glUniformMatrix4fv@5"}},
        {"vectors", &vectors, {"glUniform4fv@5"}},
        {"in a block", &inBlock, {}},
        {"plain again", &plain, {"glUniformMatrix4fv@5"}},
    };
    float x = 1.0f;
    for (const Case& c : cases)
    {
        // Made for the block's program alone: with constant buffers each draw takes the whole path.
        if (c.table == &inBlock)
            device->CreateConstantBuffer(blockName.index, 128, nullptr);
        Bind(*c.table);
        for (int draw = 0; draw < 4; ++draw)
        {
            const Matrix4x4f world = Translation(x, 2.0f / 3.0f, -x / 7.0f);
            x += 1.5f;
            device->SetWorldMatrix(world);
            if (draw == 3)
                device->GetWorldViewMatrix();
            if (draw < 2)
                Draw();
            else
                DrawAfterWorldChange();
            Matrix4x4f modelView, mvp;
            MultiplyMatrices4x4Nested(device->GetDeviceProjectionMatrix(), device->GetViewMatrix(), world, modelView,
                                      mvp);
            EXPECT_EQ(0, memcmp(device->GetWorldViewMatrix().GetPtr(), modelView.GetPtr(), 64)) << c.what << draw;
            ASSERT_EQ(c.calls, SentNames()) << c.what;
            if (c.calls.empty())
                EXPECT_EQ(0, memcmp(device->GetConstantBufferState().GetEntry(0).shadow + 64, mvp.GetPtr(), 64))
                    << c.what;
            else
                EXPECT_TRUE(SameBytes(sent[0].values, mvp)) << c.what;
        }
        Draw();
        EXPECT_TRUE(sent.empty()) << c.what;
    }
}

// Which matrices a draw sends is the table of the last bind: another table on the same program
// sends its own slots and depends on its own inputs, and a bind that left nothing bound sends none.
TEST_F(GLSLDeviceOnDriver, EachBindSendsTheSlotsOfItsOwnTable)
{
    parameters.AddMatrixParam("glstate_matrix_mvp", 5, 0, 0, 4, 4, -1, nullptr);
    Bind();
    Draw();
    EXPECT_EQ(std::vector<std::string>{"glUniformMatrix4fv@5"}, SentNames());

    GpuProgramParameters objectOnly{kMemShader};
    objectOnly.AddMatrixParam("zanth_ObjectToWorld", 6, 0, 0, 4, 4, -1, nullptr);
    Bind(objectOnly);
    Draw();
    EXPECT_EQ(std::vector<std::string>{"glUniformMatrix4fv@6"}, SentNames());
    Matrix4x4f projection = Matrix4x4f::kIdentity;
    projection.Get(1, 1) = 2.0f;
    device->SetProjectionMatrix(projection);
    Draw();
    EXPECT_TRUE(sent.empty());
    const Matrix4x4f world = Translation(3, 0, 0);
    device->SetWorldMatrix(world);
    Draw();
    ASSERT_EQ(std::vector<std::string>{"glUniformMatrix4fv@6"}, SentNames());
    EXPECT_EQ(Floats(world), sent[0].values);

    NullGpuProgram other;
    device->BindPassPrograms(&other, &parameters, nullptr, 0);
    device->SetWorldMatrix(Translation(0, 1, 0));
    Draw();
    EXPECT_TRUE(sent.empty());

    Bind();
    device->SetViewMatrix(Translation(0, 0, -2));
    Draw();
    EXPECT_EQ(std::vector<std::string>{"glUniformMatrix4fv@5"}, SentNames());
}

// A variant made between a pass's bind and its draws (as the render thread replays a frame's draws
// after the next pass asked for a program) is current only while it is reflected: the draws run the
// bound program, and its matrices go to the bound program's locations.
TEST_F(GLSLDeviceOnDriver, MakingAProgramLeavesTheBoundOneCurrentForItsDraws)
{
    parameters.AddMatrixParam("glstate_matrix_mvp", 5, 0, 0, 4, 4, -1, nullptr);
    Bind();
    const uint32_t bound = program->GetProgramName();
    ASSERT_EQ(bound, device->GetStateCache().GetCurrentProgram());

    m_GLCalls.clear();
    GpuProgramCreateOutput output;
    GLSLGpuProgram* made = NewGLSLGpuProgram(6, kTwoStageSource, sizeof(kTwoStageSource) - 1, output,
                                             program->GetContext());
    ASSERT_TRUE(made->IsSupported());
    const uint32_t madeName = made->GetProgramName();
    ASSERT_NE(bound, madeName);
    std::vector<uint64_t> used;
    for (const RecordedGLCall& call : m_GLCalls)
        if (call.name == "glUseProgram")
            used.push_back(call.args[0]);
    EXPECT_EQ((std::vector<uint64_t>{madeName, bound}), used);

    device->SetWorldMatrix(Translation(1, 0, 0));
    Draw();
    EXPECT_EQ(bound, device->GetStateCache().GetCurrentProgram());
    EXPECT_EQ(std::vector<std::string>{"glUniformMatrix4fv@5"}, SentNames());
    EXPECT_TRUE(CallsNamed("glUseProgram").empty());
    device->DestroyGpuProgram(made);
}

TEST_F(GLSLDeviceOnDriver, DestroyingTheBoundProgramLeavesNothingToSend)
{
    parameters.AddMatrixParam("glstate_matrix_mvp", 5, 0, 0, 4, 4, -1, nullptr);
    Bind();
    ASSERT_EQ(program, device->GetBoundProgram());
    device->DestroyGpuProgram(program);
    program = nullptr;
    EXPECT_EQ(nullptr, device->GetBoundProgram());
    EXPECT_EQ(nullptr, device->GetBoundParameters());
    device->SetWorldMatrix(Translation(1, 0, 0));
    Draw();
    EXPECT_TRUE(sent.empty());
}

// A prepare that follows one with nothing changed is skipped; after each change of an input the
// next prepare takes that change's step (what it sends, read from the driver's calls) and leaves
// the one after it nothing to do again. A world change alone sends the model-view-projection
// alone, and with the block's values changed too it also uploads them.
TEST_F(GLSLDeviceOnDriver, APrepareIsSkippedUntilAnInputChangesAndThenTakesThatChangesStep)
{
    FastPropertyName blockName;
    blockName.Init("PerMaterial");
    FastPropertyName tintName;
    tintName.Init("_Tint");
    const int block = parameters.AddConstantBuffer("PerMaterial", blockName.index, 16, 1);
    parameters.AddVectorParam("_Tint", 0, 0, 0, 4, block, nullptr);
    parameters.AddMatrixParam("glstate_matrix_mvp", 5, 0, 0, 4, 4, -1, nullptr);
    device->CreateConstantBuffer(blockName.index, 16, nullptr);
    GLComputeState& compute = device->GetComputeState();
    compute.Init(device->GetStateCache(), const_cast<GLRenderStateBlock&>(device->GetRenderStateBlock()), true);
    const uint32_t kernelBufferSize = 16;
    ComputeBufferID kernelBuffer = 0;
    device->CreateComputeConstantBuffers(1, &kernelBufferSize, &kernelBuffer);
    ASSERT_NE(0u, kernelBuffer);
    const auto blockBuffer = [&] { return uint64_t{device->GetConstantBufferState().GetEntry(0).buffer->GetName()}; };
    // The program bound with the block's tint.
    const auto bindWithTint = [&](float red)
    {
        parameters.MakeReady();
        PreparedValuesWriter values;
        values.EndList().Vectors(0, {red, 0, 0, 1}).EndList().Textures({}).EndBuffers();
        device->BindPassPrograms(program, &parameters, values.Data(), values.Size());
    };
    // The driver's calls of a prepare, the uploads of a buffer by name alone.
    const auto prepare = [&]
    {
        Draw();
        std::vector<std::string> calls;
        for (const RecordedGLCall& call : m_GLCalls)
            if (call.name == "glBufferData" || call.name == "glBufferSubData")
                calls.push_back("upload");
            else if (call.name == "glBindBufferBase" || call.name == "glUniformMatrix4fv")
                calls.push_back(call.name == "glBindBufferBase" ? GLCallText(call.name, call.args)
                                                                 : call.name + "@" + std::to_string(call.args[0]));
        m_GLCalls.clear();
        return calls;
    };
    const std::string mvp = "glUniformMatrix4fv@5";
    bindWithTint(1);
    m_GLCalls.clear();
    const std::vector<std::string> first = prepare();
    EXPECT_EQ((std::vector<std::string>{mvp, "upload", GLCallText("glBindBufferBase", {GL_UNIFORM_BUFFER, 1, blockBuffer()})}),
              first);
    EXPECT_TRUE(device->IsDrawPrepared());
    EXPECT_EQ(std::vector<std::string>{}, prepare());

    const float values[4] = {1, 2, 3, 4};
    const uint32_t offset = 0;
    const int32_t kernelBindPoint = 1;
    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::function<std::vector<std::string>()> expected;
    };
    const Case cases[] = {
        {"a new world", [&] { device->SetWorldMatrix(Translation(1, 2, 3)); }, [&] { return std::vector<std::string>{mvp}; }},
        {"a new view", [&] { device->SetViewMatrix(Translation(0, 0, -4)); }, [&] { return std::vector<std::string>{mvp}; }},
        {"a new projection", [&] { device->SetProjectionMatrix(Translation(0, 0, 1)); },
         [&] { return std::vector<std::string>{mvp}; }},
        {"new values of the block", [&] { device->CreateConstantBuffer(blockName.index, 16, values); },
         [&] { return std::vector<std::string>{"upload"}; }},
        {"new values of the block and a new world", [&]
         {
             const float others[4] = {5, 6, 7, 8};
             device->CreateConstantBuffer(blockName.index, 16, others);
             device->SetWorldMatrix(Translation(2, 2, 2));
         },
         [&] { return std::vector<std::string>{mvp, "upload"}; }},
        {"the block's binding point taken by a kernel's buffer", [&]
         {
             device->UpdateComputeConstantBuffers(1, &kernelBuffer, 1, sizeof(values),
                                                  reinterpret_cast<const uint8_t*>(values), &kernelBufferSize, &offset,
                                                  &kernelBindPoint);
             m_GLCalls.clear();
         },
         [&] { return std::vector<std::string>{GLCallText("glBindBufferBase", {GL_UNIFORM_BUFFER, 1, blockBuffer()})}; }},
        {"the program bound with another tint", [&] { bindWithTint(0.5f); },
         [&] { return std::vector<std::string>{mvp, "upload"}; }},
        {"the program bound again", [&] { bindWithTint(0.5f); }, [&] { return std::vector<std::string>{mvp}; }},
        {"a property sheet's tint", [&]
         {
             ShaderPropertySheet sheet(kMemShader);
             const float tint[4] = {0.25f, 0, 0, 1};
             sheet.SetVector(tintName.index, tint);
             device->SetShaderPropertiesCopied(sheet);
         },
         [&] { return std::vector<std::string>{mvp, "upload"}; }},
    };
    for (const Case& c : cases)
    {
        c.change();
        EXPECT_FALSE(device->IsDrawPrepared()) << c.what;
        const std::vector<std::string> calls = prepare();
        EXPECT_EQ(c.expected(), calls) << c.what;
        EXPECT_TRUE(device->IsDrawPrepared()) << c.what;
        EXPECT_EQ(std::vector<std::string>{}, prepare()) << c.what << ", again";
    }
    device->DestroyComputeConstantBuffers(1, &kernelBuffer);
    compute.Release();
}

// A matrix inside a block goes into the block's shadow (its bytes uploaded and the buffer bound
// before the draw, once); a slot whose key names no block of the table writes nothing.
TEST_F(GLSLDeviceOnDriver, BlockMatricesGoThroughTheConstantBuffers)
{
    FastPropertyName blockName;
    blockName.Init("PerDraw");
    const int block = parameters.AddConstantBuffer("PerDraw", blockName.index, 128, 1);
    parameters.AddMatrixParam("zanth_ObjectToWorld", 64, 0, 0, 4, 4, block, nullptr);
    parameters.AddConstantBuffer("Other", blockName.index, 256, 2);
    device->CreateConstantBuffer(blockName.index, 128, nullptr);
    device->CreateConstantBuffer(blockName.index, 256, nullptr);
    const Matrix4x4f world = Translation(7, 8, 9);
    device->SetWorldMatrix(world);
    Bind();
    Draw();
    EXPECT_TRUE(sent.empty());
    ConstantBufferState& buffers = device->GetConstantBufferState();
    ASSERT_EQ(2, buffers.GetCount());
    EXPECT_EQ(0, memcmp(buffers.GetEntry(0).shadow + 64, world.GetPtr(), 64));
    EXPECT_EQ(1, buffers.GetEntry(0).bindPoint);
    EXPECT_EQ(0, buffers.GetEntry(0).dirty);
    // Both entries were new (dirty) and are uploaded; each is bound where the program's block is.
    EXPECT_EQ(2u, CallsNamed("glBufferData").size() + CallsNamed("glBufferSubData").size());
    EXPECT_EQ((std::vector<std::string>{
                  GLCallText("glBindBufferBase", {GL_UNIFORM_BUFFER, 1, buffers.GetEntry(0).buffer->GetName()}),
                  GLCallText("glBindBufferBase", {GL_UNIFORM_BUFFER, 2, buffers.GetEntry(1).buffer->GetName()})}),
              CallsNamed("glBindBufferBase"));

    // The same matrix again: no byte changed, nothing uploaded.
    device->SetWorldMatrix(world);
    Draw();
    EXPECT_EQ(0u, CallsNamed("glBufferData").size() + CallsNamed("glBufferSubData").size());
}

TEST_F(GLSLDeviceOnDriver, BlocksWhoseKeysWouldCollideStayTwoBuffers)
{
    device->CreateConstantBuffer(65536, 16, nullptr);
    device->CreateConstantBuffer(0, 17, nullptr);
    device->CreateConstantBuffer(65536, 16, nullptr);
    ConstantBufferState& buffers = device->GetConstantBufferState();
    ASSERT_EQ(2, buffers.GetCount());
    EXPECT_NE(buffers.GetEntry(0).buffer, buffers.GetEntry(1).buffer);
    EXPECT_EQ(16, buffers.GetEntry(0).size);
    EXPECT_EQ(17, buffers.GetEntry(1).size);
    Draw();
    EXPECT_EQ(2u, CallsNamed("glBufferData").size() + CallsNamed("glBufferSubData").size());
}

// Only a GLSL program of this device is bound; anything else leaves nothing bound.
TEST_F(GLSLDeviceOnDriver, OnlyGLSLProgramsAreBound)
{
    Bind();
    ASSERT_EQ(program, device->GetBoundProgram());
    NullGpuProgram other;
    device->BindPassPrograms(&other, &parameters, nullptr, 0);
    EXPECT_EQ(nullptr, device->GetBoundProgram());
    Bind();
    device->InvalidateState();
    EXPECT_EQ(nullptr, device->GetBoundProgram());
}

// The sample game's steady frame, its cube drawn again from the same camera: the clear with the
// camera's background, the pass's program bound with its four vectors (tint, light colour, light
// direction, ambient) and the draw's model-view-projection and world-to-object matrices, declared
// as vector arrays as the cross-compiler writes them. The first frame sends every value and clear
// value; the next sends none of the values and clear values, only the clear itself and the
// built-in matrices, which every activation of the program sends again; a value that changes goes
// alone.
TEST_F(GLSLDeviceOnDriver, ASteadyFrameSendsNoValueGLHoldsAlready)
{
    parameters.AddDeviceValueParam("glstate_matrix_mvp", 0, 4, 0, 4, 4, -1, 3, nullptr);
    parameters.AddDeviceValueParam("zanth_WorldToObject", 4, 4, 0, 4, 4, -1, 3, nullptr);
    parameters.AddVectorParam("_Color", 7, 0, 0, 4, -1, nullptr);
    parameters.AddVectorParam("_LightColor0", 8, 0, 0, 4, -1, nullptr);
    parameters.AddVectorParam("_WorldSpaceLightPos0", 9, 0, 0, 4, -1, nullptr);
    parameters.AddVectorParam("zanth_AmbientSky", 10, 0, 0, 4, -1, nullptr);
    parameters.MakeReady();
    ASSERT_EQ(4u, parameters.GetValueParameters().size());
    Matrix4x4f projection = Matrix4x4f::kIdentity;
    projection.Get(0, 0) = 1.08f;
    projection.Get(1, 1) = 1.73f;
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Translation(0, 0, -5));
    device->SetWorldMatrix(Matrix4x4f::kIdentity);

    float tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    const auto frame = [&] {
        m_GLCalls.clear();
        const float background[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        device->GetStateCache().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, background,
                                      false, 1.0f, 0);
        PreparedValuesWriter values;
        values.Vectors(0, {tint[0], tint[1], tint[2], tint[3]})
            .Vectors(1, {1.0f, 1.0f, 1.0f, 1.0f})
            .Vectors(2, {-0.866f, 0.0f, -0.5f, 0.0f})
            .Vectors(3, {0.25f, 0.25f, 0.25f, 1.0f})
            .EndList()
            .Textures({})
            .EndBuffers();
        device->BindPassPrograms(program, &parameters, values.Data(), values.Size());
        device->PrepareDraw();
        // What the frame sent of values and clear values, as "name@location" or the name alone.
        std::vector<std::string> valueCalls;
        for (const RecordedGLCall& call : m_GLCalls)
        {
            if (call.name.rfind("glUniform", 0) == 0)
                valueCalls.push_back(call.name + "@" + std::to_string(call.args[0]));
            else if (call.name.rfind("glClear", 0) == 0)
                valueCalls.push_back(call.name);
        }
        return valueCalls;
    };
    EXPECT_EQ((std::vector<std::string>{"glClearColor", "glClearDepthf", "glClearStencil", "glClear",
                                         "glUniform4fv@7", "glUniform4fv@8", "glUniform4fv@9", "glUniform4fv@10",
                                         "glUniform4fv@0", "glUniform4fv@4"}),
              frame());
    const std::vector<std::string> steady = {"glClear", "glUniform4fv@0", "glUniform4fv@4"};
    EXPECT_EQ(steady, frame());
    EXPECT_EQ(steady, frame());

    tint[1] = 0.75f;
    EXPECT_EQ((std::vector<std::string>{"glClear", "glUniform4fv@7", "glUniform4fv@0", "glUniform4fv@4"}), frame());
    EXPECT_EQ(steady, frame());

    // Another context's GL holds none of the clear values: after the cache is invalidated they go
    // out again.
    InvalidateStateCache();
    const std::vector<std::string> afterInvalidate = frame();
    ASSERT_GE(afterInvalidate.size(), 4u);
    EXPECT_EQ((std::vector<std::string>{"glClearColor", "glClearDepthf", "glClearStencil", "glClear"}),
              std::vector<std::string>(afterInvalidate.begin(), afterInvalidate.begin() + 4));
}
