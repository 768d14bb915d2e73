#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/RecordingGL/RecordingGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uintptr_t kContextA = 0x1000;
constexpr uintptr_t kContextB = 0x2000;
uintptr_t g_TestContext = kContextA;

uintptr_t TestContextHandle()
{
    return g_TestContext;
}

std::string Call(const std::string& name, std::vector<uint64_t> args = {})
{
    std::string text = name + "(";
    for (size_t i = 0; i < args.size(); ++i)
        text += (i == 0 ? "" : ",") + std::to_string(args[i]);
    return text + ")";
}

GLDriverRecord SmallCoreDriver(bool separateFramebufferTargets)
{
    GLDriverRecord driver;
    driver.vendor = "Mesa";
    driver.renderer = "llvmpipe";
    driver.version = "4.5 (Core Profile) Mesa";
    driver.integers = {{GL_MAJOR_VERSION, separateFramebufferTargets ? 4 : 3},
                       {GL_MINOR_VERSION, separateFramebufferTargets ? 5 : 2},
                       {GL_MAX_VERTEX_ATTRIBS, 2},
                       {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 2},
                       {GL_MAX_UNIFORM_BUFFER_BINDINGS, 2},
                       {GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, 1},
                       {GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, 1},
                       {GL_MAX_SAMPLES, 4}};
    return driver;
}
} // namespace

class GLStateCacheTest : public testing::Test
{
protected:
    void SetUp() override { Start(SmallCoreDriver(true)); }
    void TearDown() override
    {
        m_Contexts.Clear(*m_Cache);
        m_Cache.reset();
        m_GL.reset();
        SetGLXContextHandleQuery(nullptr);
        SetGLDeviceCaps(nullptr);
    }

    void Start(const GLDriverRecord& driver)
    {
        g_TestContext = kContextA;
        SetGLXContextHandleQuery(&TestContextHandle);
        m_GL = std::make_unique<RecordingGL>(driver);
        m_Cache = std::make_unique<GLStateCache>();
        GLDetectionOptions options = {};
        int level = 12;
        QuietConsole quiet;
        m_Cache->Init(*m_Caps, m_GLCaps, level, options);
        m_Contexts.MakeCurrent(*m_Cache);
        m_GL->ClearCalls();
    }

    // Both test contexts get a record, then `current` is selected; each context's default vertex array.
    std::map<uintptr_t, uint64_t> RecordBothContextsThenSelect(uintptr_t current)
    {
        std::map<uintptr_t, uint64_t> arrays;
        for (const uintptr_t context : {kContextA, kContextB})
        {
            g_TestContext = context;
            m_Contexts.MakeCurrent(*m_Cache);
            arrays[context] = m_Contexts.GetCurrentDefaultVertexArray().name;
        }
        g_TestContext = current;
        m_Contexts.MakeCurrent(*m_Cache);
        return arrays;
    }

    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        for (const RecordedGLCall& call : m_GL->Calls())
            calls.push_back(Call(call.name, call.args));
        return calls;
    }

    std::unique_ptr<GraphicsCaps> m_Caps = std::make_unique<GraphicsCaps>();
    GLDeviceCaps m_GLCaps = {};
    std::unique_ptr<RecordingGL> m_GL;
    std::unique_ptr<GLStateCache> m_Cache;
    GLContextDataMap m_Contexts;
};

TEST_F(GLStateCacheTest, InvalidateForcesTheDefaultStateInOrder)
{
    const uint64_t defaultVertexArray = m_Contexts.GetCurrentDefaultVertexArray().name;
    ASSERT_NE(0u, defaultVertexArray);
    m_Cache->Invalidate(m_Contexts);
    const std::vector<std::string> expected = {
        Call("glDisable", {GL_DEPTH_TEST}),
        Call("glDisable", {GL_BLEND}),
        Call("glDisable", {GL_SAMPLE_ALPHA_TO_COVERAGE}),
        Call("glDisable", {GL_STENCIL_TEST}),
        Call("glDisable", {GL_POLYGON_OFFSET_FILL}),
        Call("glDisable", {GL_SCISSOR_TEST}),
        Call("glDisable", {GL_FRAMEBUFFER_SRGB}),
        Call("glEnable", {GL_DITHER}),
        Call("glEnable", {GL_MULTISAMPLE}),
        Call("glEnable", {GL_TEXTURE_CUBE_MAP_SEAMLESS}),
        Call("glDepthMask", {0}),
        Call("glEnable", {GL_DEPTH_TEST}),
        Call("glDepthFunc", {GL_ALWAYS}),
        Call("glColorMask", {1, 1, 1, 1}),
        Call("glBlendFuncSeparate", {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO}),
        Call("glBlendEquationSeparate", {GL_FUNC_ADD, GL_FUNC_ADD}),
        Call("glStencilFuncSeparate", {GL_FRONT, GL_ALWAYS, 0, 255}),
        Call("glStencilOpSeparate", {GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP}),
        Call("glStencilFuncSeparate", {GL_BACK, GL_ALWAYS, 0, 255}),
        Call("glStencilOpSeparate", {GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP}),
        Call("glStencilMask", {255}),
        Call("glCullFace", {GL_BACK}),
        Call("glEnable", {GL_CULL_FACE}),
        Call("glFrontFace", {GL_CW}),
        Call("glDisable", {GL_POLYGON_OFFSET_LINE}),
        Call("glPolygonMode", {GL_FRONT_AND_BACK, GL_FILL}),
        Call("glBindSampler", {0, 0}),
        Call("glBindSampler", {1, 0}),
        Call("glBindBuffer", {GL_ARRAY_BUFFER, 0}),
        Call("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 0}),
        Call("glBindBuffer", {GL_DRAW_INDIRECT_BUFFER, 0}),
        Call("glBindBuffer", {GL_COPY_READ_BUFFER, 0}),
        Call("glBindBuffer", {GL_COPY_WRITE_BUFFER, 0}),
        Call("glBindBufferBase", {GL_UNIFORM_BUFFER, 0, 0}),
        Call("glBindBufferBase", {GL_UNIFORM_BUFFER, 1, 0}),
        Call("glBindBufferBase", {GL_SHADER_STORAGE_BUFFER, 0, 0}),
        Call("glBindBufferBase", {GL_ATOMIC_COUNTER_BUFFER, 0, 0}),
        Call("glBindBuffer", {GL_DISPATCH_INDIRECT_BUFFER, 0}),
        Call("glUseProgram", {0}),
        Call("glActiveTexture", {GL_TEXTURE1}),
        Call("glBindTexture", {GL_TEXTURE_2D, 0}),
        Call("glActiveTexture", {GL_TEXTURE0}),
        Call("glBindTexture", {GL_TEXTURE_2D, 0}),
        Call("glPixelStorei", {GL_UNPACK_ROW_LENGTH, 0}),
        Call("glPixelStorei", {GL_PACK_ALIGNMENT, 1}),
        Call("glPixelStorei", {GL_UNPACK_ALIGNMENT, 1}),
        Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, 0}),
        Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, 0}),
        Call("glBindVertexArray", {defaultVertexArray}),
        Call("glDisableVertexAttribArray", {0}),
        Call("glDisableVertexAttribArray", {1}),
    };
    EXPECT_EQ(expected, Calls());
    EXPECT_TRUE(m_Cache->IsValid());
    EXPECT_EQ(kContextA, m_Cache->GetOwningContext());
}

TEST_F(GLStateCacheTest, AfterInvalidateSlotsAreKnownOrUnknown)
{
    EXPECT_EQ(0, m_Cache->GetActiveTextureUnit());
    for (int unit = 0; unit < 2; ++unit)
    {
        EXPECT_EQ(0u, m_Cache->GetBoundTexture(unit));
        EXPECT_EQ(2, m_Cache->GetBoundTextureDimension(unit));
        EXPECT_EQ(0u, m_Cache->GetBoundSampler(unit));
    }
    for (int unit = 2; unit < 32; ++unit)
        EXPECT_EQ(0xFFFFFFFFu, m_Cache->GetBoundSampler(unit)) << unit;
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(0xFFFFFFFFu, m_Cache->GetBufferBinding(slot)) << slot;
    EXPECT_EQ(0xFFFFFFFFu, m_Cache->GetUniformBufferBinding(1));
    // So binding name 0 still reaches GL.
    m_Cache->BindArrayBuffer(0);
    m_Cache->BindArrayBuffer(0);
    EXPECT_EQ((std::vector<std::string>{Call("glBindBuffer", {GL_ARRAY_BUFFER, 0})}), Calls());
    EXPECT_EQ(0u, m_Cache->GetBufferBinding(1));
}

TEST_F(GLStateCacheTest, TexturesAreComparedByNameOnlyWhileValid)
{
    m_Cache->BindTexture(7, 2);
    m_Cache->BindTexture(7, 4);
    m_Cache->SetActiveTextureUnit(1);
    m_Cache->SetActiveTextureUnit(1);
    m_Cache->BindTexture(7, 3);
    EXPECT_EQ((std::vector<std::string>{Call("glBindTexture", {GL_TEXTURE_2D, 7}), Call("glActiveTexture", {GL_TEXTURE1}),
                                        Call("glBindTexture", {GL_TEXTURE_3D, 7})}),
              Calls());
    EXPECT_EQ(3, m_Cache->GetBoundTextureDimension(1));

    // A fresh cache is not valid: every bind reaches GL.
    GLStateCache fresh;
    fresh.gl = m_Cache->gl;
    fresh.GetTranslationTables().Build(*m_Caps, m_GLCaps, 12);
    m_GL->ClearCalls();
    fresh.BindTexture(9, 2);
    fresh.BindTexture(9, 2);
    EXPECT_EQ(2u, m_GL->Calls().size());
}

TEST_F(GLStateCacheTest, VertexArraysOfAnotherContextReachGLAsAnInvalidName)
{
    const GLVertexArrayHandle own = m_Cache->CreateVertexArray();
    EXPECT_EQ(kContextA, own.context);
    // Name 0 on both sides is skipped whatever the contexts.
    m_Cache->BindVertexArray({0, kContextA});
    m_GL->ClearCalls();
    m_Cache->BindVertexArray({0, kContextB});
    EXPECT_TRUE(m_GL->Calls().empty());

    const GLVertexArrayHandle foreign = {42, kContextB};
    m_Cache->BindVertexArray(foreign);
    m_Cache->BindVertexArray(own);
    m_Cache->BindVertexArray(own);
    EXPECT_FALSE(m_Cache->IsVertexArray(foreign));
    GLVertexArrayHandle doomed = foreign;
    m_Cache->DeleteVertexArray(doomed);
    EXPECT_EQ(0u, doomed.name);
    EXPECT_EQ(kGLDeletedContext, doomed.context);
    EXPECT_EQ((std::vector<std::string>{Call("glBindVertexArray", {0xFFFFFFFF}), Call("glBindVertexArray", {own.name}),
                                        Call("glIsVertexArray", {0xFFFFFFFF}),
                                        Call("glDeleteVertexArrays", {1, m_GL->Calls().back().args[1]})}),
              Calls());
}

// The re-synchronisation binds nothing on every unit from the last down to unit 0, which GL then
// has active; a driver that reports no units leaves the active unit unknown, so the first choice
// of a unit must still reach GL.
TEST_F(GLStateCacheTest, AfterInvalidateUnitZeroIsKnownActiveOnlyWhereTheDriverHasUnits)
{
    for (const int units : {2, 1, 0})
    {
        SCOPED_TRACE(testing::Message() << units << " texture units");
        m_Contexts.Clear(*m_Cache);
        m_Cache.reset();
        m_GL.reset();
        GLDriverRecord driver = SmallCoreDriver(true);
        driver.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = units;
        Start(driver);
        m_Cache->SetActiveTextureUnit(0);
        EXPECT_EQ(units == 0 ? std::vector<std::string>{Call("glActiveTexture", {GL_TEXTURE0})}
                             : std::vector<std::string>{},
                  Calls());
    }
}

// Device destruction runs on one context: the other contexts' default vertex arrays went with
// their contexts, so only the current one's is deleted, and no record outlives the call.
TEST_F(GLStateCacheTest, ClearDeletesOnlyTheCurrentContextsDefaultVertexArrayAndForgetsEveryRecord)
{
    for (const uintptr_t current : {kContextA, kContextB})
    {
        SCOPED_TRACE(current == kContextA ? "first context current" : "second context current");
        const std::map<uintptr_t, uint64_t> arrays = RecordBothContextsThenSelect(current);
        ASSERT_EQ(2, m_Contexts.GetRecordCount());
        ASSERT_NE(arrays.at(kContextA), arrays.at(kContextB));

        std::vector<uint64_t> deleted;
        m_GL->Driver().observer = [&deleted](const RecordedGLCall& call)
        {
            if (call.name != "glDeleteVertexArrays")
                return;
            const GLuint* names = reinterpret_cast<const GLuint*>(call.args[1]);
            deleted.insert(deleted.end(), names, names + call.args[0]);
        };
        m_Contexts.Clear(*m_Cache);
        m_GL->Driver().observer = nullptr;
        EXPECT_EQ(std::vector<uint64_t>{arrays.at(current)}, deleted);
        EXPECT_EQ(0, m_Contexts.GetRecordCount());
        EXPECT_EQ(nullptr, m_Contexts.GetCurrentManager());
        EXPECT_EQ(0u, m_Contexts.GetCurrentDefaultVertexArray().name);
        // A record made afterwards is not current until MakeCurrent selects it.
        ASSERT_NE(nullptr, m_Contexts.GetCurrent(*m_Cache));
        EXPECT_EQ(1, m_Contexts.GetRecordCount());
        EXPECT_EQ(nullptr, m_Contexts.GetCurrentManager());
        m_Contexts.Clear(*m_Cache);
    }
}

// Device objects re-made: the current context gets its default vertex array back (another
// context's array is no name here), the managers forget their framebuffers, and no record stays
// selected.
TEST_F(GLStateCacheTest, ResetAllRebindsOnlyTheCurrentContextsDefaultVertexArray)
{
    for (const uintptr_t current : {kContextA, kContextB})
    {
        SCOPED_TRACE(current == kContextA ? "first context current" : "second context current");
        const std::map<uintptr_t, uint64_t> arrays = RecordBothContextsThenSelect(current);
        GLFramebufferManager* manager = m_Contexts.GetCurrentManager();
        ASSERT_NE(nullptr, manager);
        GLRenderSurface color = {};
        color.width = color.height = color.depth = color.samples = 1;
        color.colorSurface = 1;
        color.renderbuffer = 5;
        RenderTargetSetup setup = {};
        setup.color[0] = &color;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        manager->GetOrCreateFramebuffer(setup);
        // Another array bound, so that the default one has to be bound again.
        m_Cache->BindVertexArray(m_Cache->CreateVertexArray());
        m_GL->ClearCalls();

        m_Contexts.ResetAll(*m_Cache);
        std::vector<std::string> binds;
        for (const std::string& call : Calls())
            if (call.rfind("glBindVertexArray(", 0) == 0)
                binds.push_back(call);
        EXPECT_EQ(std::vector<std::string>{Call("glBindVertexArray", {arrays.at(current)})}, binds);
        EXPECT_EQ(nullptr, m_Contexts.GetCurrentManager());
        // The forgotten framebuffer object is made anew, not reused.
        m_GL->ClearCalls();
        manager->GetOrCreateFramebuffer(setup);
        const std::vector<std::string> names = m_GL->CallNames();
        EXPECT_EQ(1, std::count(names.begin(), names.end(), "glGenFramebuffers"));
        m_Contexts.Clear(*m_Cache);
    }
}

TEST_F(GLStateCacheTest, StencilIsSkippedByDescriptionAndReferenceEvenWhileInvalid)
{
    GfxStencilState description;
    description.stencilEnable = 1;
    description.readMask = 0x0F;
    description.writeMask = 0xF0;
    description.front = {3, 2, 1, 6}; // equal; pass replace, fail zero, depth-fail increment-wrap
    description.back = {5, 7, 5, 0};  // greater; pass decrement-wrap, fail invert, depth-fail keep
    m_Cache->SetStencilState(&description, 3);
    const std::vector<std::string> applied = {
        Call("glEnable", {GL_STENCIL_TEST}),
        Call("glStencilFuncSeparate", {GL_FRONT, GL_EQUAL, 3, 0x0F}),
        Call("glStencilOpSeparate", {GL_FRONT, GL_ZERO, GL_INCR_WRAP, GL_REPLACE}),
        Call("glStencilFuncSeparate", {GL_BACK, GL_GREATER, 3, 0x0F}),
        Call("glStencilOpSeparate", {GL_BACK, GL_INVERT, GL_KEEP, GL_DECR_WRAP}),
        Call("glStencilMask", {0xF0}),
    };
    EXPECT_EQ(applied, Calls());

    m_GL->ClearCalls();
    m_Cache->SetStencilState(&description, 3);
    EXPECT_TRUE(m_GL->Calls().empty());

    // Another reference: the stencil calls again; the test enable follows its bit.
    m_Cache->SetStencilState(&description, 4);
    ASSERT_EQ(5u, m_GL->Calls().size());
    EXPECT_EQ(Call("glStencilFuncSeparate", {GL_FRONT, GL_EQUAL, 4, 0x0F}), Calls()[0]);
    EXPECT_EQ(Call("glStencilMask", {0xF0}), Calls()[4]);

    // A cache that is not valid yet skips the same description and reference too; only the
    // first application reaches GL.
    GLStateCache fresh;
    fresh.gl = m_Cache->gl;
    fresh.GetTranslationTables().Build(*m_Caps, m_GLCaps, 12);
    ASSERT_FALSE(fresh.IsValid());
    m_GL->ClearCalls();
    fresh.SetStencilState(&description, 3);
    fresh.SetStencilState(&description, 3);
    EXPECT_EQ(applied, Calls());
}

TEST_F(GLStateCacheTest, InvalidateForgetsTheAppliedStencil)
{
    GfxStencilState description;
    m_Cache->SetStencilState(&description, 1);
    m_Cache->Invalidate(m_Contexts);
    m_GL->ClearCalls();
    // GL holds the default stencil now, so the same description must be applied again.
    m_Cache->SetStencilState(&description, 1);
    EXPECT_EQ(5u, m_GL->Calls().size());
}

TEST_F(GLStateCacheTest, CullModeTogglesTheCullFaceBitOnce)
{
    // After Invalidate culling is on (back faces).
    m_Cache->SetCullMode(0);
    m_Cache->SetCullMode(0);
    m_Cache->SetCullMode(1);
    m_Cache->SetCullMode(2);
    EXPECT_EQ((std::vector<std::string>{Call("glDisable", {GL_CULL_FACE}), Call("glCullFace", {GL_FRONT}),
                                        Call("glEnable", {GL_CULL_FACE}), Call("glCullFace", {GL_BACK})}),
              Calls());
}

TEST_F(GLStateCacheTest, CapabilitiesPatchVerticesAndSubmit)
{
    m_Cache->Enable(kGLCapBlend);
    m_Cache->Enable(kGLCapBlend);
    m_Cache->Disable(kGLCapScissorTest);
    m_Cache->Disable(kGLCapBlend);
    m_Cache->Enable(kGLCapDepthTest);
    m_Cache->SetPatchVertices(3);
    m_Cache->SetPatchVertices(3);
    m_Cache->Submit(2);
    m_Cache->Submit(0);
    m_Cache->Submit(1);
    EXPECT_EQ((std::vector<std::string>{Call("glEnable", {GL_BLEND}), Call("glDisable", {GL_BLEND}),
                                        Call("glPatchParameteri", {GL_PATCH_VERTICES, 3}), Call("glFlush"),
                                        Call("glFinish")}),
              Calls());
    // After re-synchronising GL's patch size is unknown: the same count is sent again.
    m_Cache->Invalidate(m_Contexts);
    m_GL->ClearCalls();
    m_Cache->SetPatchVertices(3);
    EXPECT_EQ(std::vector<std::string>{Call("glPatchParameteri", {GL_PATCH_VERTICES, 3})}, Calls());
}

TEST_F(GLStateCacheTest, BufferBindsUseTheUpdateTargetAndMarkMatricesOnIndexBinds)
{
    uint32_t dirty = 0;
    m_Cache->SetMatrixDirtyFlags(&dirty);
    m_Cache->BindElementArrayBuffer(5);
    EXPECT_EQ(0x7u | kGLDirtyVertexInput, dirty);
    dirty = 0;
    m_Cache->BindElementArrayBuffer(5);
    EXPECT_EQ(0u, dirty);
    // Index 1 (array buffer) is rewritten through the copy-write target on this device.
    m_Cache->BindBuffer(8, 1);
    m_Cache->BindUniformBufferBase(1, 9);
    m_Cache->BindUniformBufferBase(1, 9);
    m_Cache->BindAtomicCounterBufferBase(0, 4);
    EXPECT_EQ((std::vector<std::string>{Call("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 5}),
                                        Call("glBindBuffer", {GL_COPY_WRITE_BUFFER, 8}),
                                        Call("glBindBufferBase", {GL_UNIFORM_BUFFER, 1, 9}),
                                        Call("glBindBufferBase", {GL_ATOMIC_COUNTER_BUFFER, 0, 4})}),
              Calls());

    m_GLCaps.isMaliCopy = true;
    m_GL->ClearCalls();
    m_Cache->BindBuffer(8, 1);
    EXPECT_EQ((std::vector<std::string>{Call("glBindBuffer", {GL_ARRAY_BUFFER, 8})}), Calls());
}

TEST_F(GLStateCacheTest, FramebufferBindsSkipTheHeldHandleEvenWhileInvalid)
{
    const GLFramebufferHandle own = m_Cache->GenFramebuffer();
    EXPECT_EQ(kContextA, own.context);
    GLStateCache fresh;
    fresh.gl = m_Cache->gl;
    fresh.GetTranslationTables().Build(*m_Caps, m_GLCaps, 12);
    m_GL->ClearCalls();
    fresh.BindFramebuffer(kGLFramebufferSlotDraw, own);
    fresh.BindFramebuffer(kGLFramebufferSlotDraw, own);
    fresh.BindFramebuffer(kGLFramebufferSlotRead, {77, kContextB});
    EXPECT_EQ((std::vector<std::string>{Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, own.name}),
                                        Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, 0xFFFFFFFF})}),
              Calls());
    // Separate targets: the read bind left the draw slot alone.
    EXPECT_TRUE(fresh.GetFramebufferBinding(kGLFramebufferSlotDraw) == own);
}

TEST_F(GLStateCacheTest, DeletingTheBoundFramebufferRebindsTheReplacement)
{
    GLFramebufferHandle framebuffer = m_Cache->GenFramebuffer();
    m_Cache->BindFramebuffer(kGLFramebufferSlotDraw, framebuffer);
    m_GL->ClearCalls();
    const GLuint name = framebuffer.name;
    m_Cache->DeleteFramebuffer(framebuffer, framebuffer);
    ASSERT_EQ(2u, m_GL->Calls().size());
    EXPECT_EQ(Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, 0}), Calls()[0]);
    EXPECT_EQ("glDeleteFramebuffers", m_GL->Calls()[1].name);
    EXPECT_EQ(0xFFFFFFFFu, framebuffer.name);
    EXPECT_EQ(kGLNoContext, framebuffer.context);
    EXPECT_NE(0u, name);
    // Deleting it again, or deleting name 0, does nothing.
    m_GL->ClearCalls();
    m_Cache->DeleteFramebuffer(framebuffer, {0, kGLDeletedContext});
    GLFramebufferHandle windowFramebuffer = {0, kGLDeletedContext};
    m_Cache->DeleteFramebuffer(windowFramebuffer, {0, kGLDeletedContext});
    EXPECT_TRUE(m_GL->Calls().empty());

    // Each slot that holds it is rebound to the replacement, and only those.
    const GLFramebufferHandle replacement = m_Cache->GenFramebuffer();
    const GLFramebufferHandle other = m_Cache->GenFramebuffer();
    const std::string drawBind = Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, replacement.name});
    const std::string readBind = Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, replacement.name});
    struct Case
    {
        const char* name;
        bool draw;
        bool read;
        std::vector<std::string> binds;
    };
    const Case cases[] = {
        {"draw slot", true, false, {drawBind}},
        {"read slot", false, true, {readBind}},
        {"both slots", true, true, {drawBind, readBind}},
        {"neither slot", false, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GLFramebufferHandle doomed = m_Cache->GenFramebuffer();
        m_Cache->BindFramebuffer(kGLFramebufferSlotDraw, c.draw ? doomed : other);
        m_Cache->BindFramebuffer(kGLFramebufferSlotRead, c.read ? doomed : other);
        m_GL->ClearCalls();
        m_Cache->DeleteFramebuffer(doomed, replacement);
        std::vector<std::string> binds;
        for (const std::string& call : Calls())
            if (call.rfind("glBindFramebuffer(", 0) == 0)
                binds.push_back(call);
        EXPECT_EQ(c.binds, binds);
        EXPECT_EQ(1u, m_GL->Calls().size() - binds.size()) << "one delete";
    }
}

TEST_F(GLStateCacheTest, CompletenessCheckRestoresTheDrawBinding)
{
    const GLFramebufferHandle framebuffer = m_Cache->GenFramebuffer();
    m_GL->ClearCalls();
    EXPECT_TRUE(m_Cache->CheckFramebufferComplete(framebuffer));
    EXPECT_EQ((std::vector<std::string>{Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, framebuffer.name}),
                                        Call("glCheckFramebufferStatus", {GL_FRAMEBUFFER}),
                                        Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, 0})}),
              Calls());
    EXPECT_EQ(0u, m_Cache->GetFramebufferBinding(kGLFramebufferSlotDraw).name);
}

TEST_F(GLStateCacheTest, WithoutSeparateTargetsBothSlotsFollowEveryBind)
{
    m_Contexts.Clear(*m_Cache);
    m_Cache.reset();
    m_GL.reset();
    // A 3.2 driver with blits removed from the capabilities.
    Start(SmallCoreDriver(false));
    m_GLCaps.hasFramebufferBlit = false;
    m_Cache->GetTranslationTables().Build(*m_Caps, m_GLCaps, m_GLCaps.contextLevel);
    const GLFramebufferHandle framebuffer = m_Cache->GenFramebuffer();
    m_GL->ClearCalls();
    m_Cache->BindFramebuffer(kGLFramebufferSlotRead, framebuffer);
    EXPECT_TRUE(m_Cache->GetFramebufferBinding(kGLFramebufferSlotDraw) == framebuffer);
    m_Cache->BindFramebuffer(kGLFramebufferSlotDraw, framebuffer);
    EXPECT_EQ((std::vector<std::string>{Call("glBindFramebuffer", {GL_FRAMEBUFFER, framebuffer.name})}), Calls());
}

TEST_F(GLStateCacheTest, InitPublishesTheCacheAndDestroyWithdrawsIt)
{
    EXPECT_EQ(m_Cache.get(), GetGLStateCache());
    EXPECT_EQ(&m_GLCaps, GetGLDeviceCaps());
    EXPECT_EQ(12, m_GLCaps.contextLevel);
    m_Cache->Destroy();
    EXPECT_EQ(nullptr, GetGLStateCache());
}

TEST_F(GLStateCacheTest, ScaledMultisampledBlitWithoutScaledResolveTakesTwoPasses)
{
    const GLFramebufferHandle source = m_Cache->GenFramebuffer();
    const GLFramebufferHandle destination = m_Cache->GenFramebuffer();
    const GLFramebufferHandle intermediate = m_Cache->GenFramebuffer();
    m_GL->Driver().integers[GL_SAMPLES] = 4;
    m_GL->Driver().integers[GL_READ_BUFFER] = GL_BACK;
    m_GLCaps.hasBlitScaled = false;
    m_GL->ClearCalls();
    m_Cache->BlitFramebuffer(source, 3, destination, intermediate, {0, 0, 64, 32}, {10, 20, 128, 64}, 0);
    const std::vector<std::string> expected = {
        Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, source.name}),
        Call("glGetIntegerv", {GL_SAMPLES, m_GL->Calls()[1].args[1]}),
        Call("glGetIntegerv", {GL_READ_BUFFER, m_GL->Calls()[2].args[1]}),
        Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, source.name}),
        Call("glReadBuffer", {GL_COLOR_ATTACHMENT0}),
        Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, intermediate.name}),
        Call("glBlitFramebuffer", {0, 0, 64, 32, 0, 0, 64, 32, GL_COLOR_BUFFER_BIT, GL_NEAREST}),
        Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, intermediate.name}),
        Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, destination.name}),
        Call("glBlitFramebuffer", {0, 0, 64, 32, 10, 20, 138, 84, GL_COLOR_BUFFER_BIT, GL_LINEAR}),
        Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, 0}),
        Call("glReadBuffer", {GL_BACK}),
        Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, 0}),
    };
    EXPECT_EQ(expected, Calls());

    // With scaled resolve: one blit with the resolving filter.
    m_GLCaps.hasBlitScaled = true;
    m_GL->ClearCalls();
    m_Cache->BlitFramebuffer(source, 1, destination, intermediate, {0, 0, 64, 32}, {0, 0, 128, 64}, 3);
    std::vector<std::string> blits;
    for (const std::string& call : Calls())
        if (call.rfind("glBlitFramebuffer", 0) == 0 || call.rfind("glReadBuffer", 0) == 0)
            blits.push_back(call);
    EXPECT_EQ((std::vector<std::string>{Call("glBlitFramebuffer", {0, 0, 64, 32, 0, 0, 128, 64,
                                                                   GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, 0x90BB})}),
              blits);

    // Single-sample sources: linear when scaled, nearest at the same size.
    m_GL->Driver().integers[GL_SAMPLES] = 0;
    m_GL->ClearCalls();
    m_Cache->BlitFramebuffer(source, 1, destination, intermediate, {0, 0, 64, 32}, {0, 0, 128, 64}, 1);
    m_Cache->BlitFramebuffer(source, 1, destination, intermediate, {0, 0, 64, 32}, {5, 5, 64, 32}, 2);
    blits.clear();
    for (const RecordedGLCall& call : m_GL->Calls())
        if (call.name == "glBlitFramebuffer")
            blits.push_back(Call(call.name, call.args));
    EXPECT_EQ((std::vector<std::string>{
                  Call("glBlitFramebuffer", {0, 0, 64, 32, 0, 0, 128, 64, GL_DEPTH_BUFFER_BIT, GL_LINEAR}),
                  Call("glBlitFramebuffer", {0, 0, 64, 32, 5, 5, 69, 37, GL_STENCIL_BUFFER_BIT, GL_NEAREST})}),
              blits);
}

TEST_F(GLStateCacheTest, ClearSetsOnlyTheValuesOfItsMask)
{
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Cache->Clear(0, color, true, 1.0f, 0);
    EXPECT_TRUE(m_GL->Calls().empty());
    m_Cache->Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, color, true, 1.0f, 7);
    ASSERT_EQ(5u, m_GL->Calls().size());
    EXPECT_EQ(Call("glColorMask", {0, 0, 0, 1}), Calls()[0]);
    EXPECT_EQ("glClearColor", m_GL->Calls()[1].name);
    EXPECT_EQ(0.75, m_GL->Calls()[1].Real(2));
    EXPECT_EQ(Call("glClearStencil", {7}), Calls()[2]);
    EXPECT_EQ(Call("glClear", {GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT}), Calls()[3]);
    EXPECT_EQ(Call("glColorMask", {1, 1, 1, 1}), Calls()[4]);

    m_GL->ClearCalls();
    m_GLCaps.hasClearDepthf = false;
    m_Cache->Clear(GL_DEPTH_BUFFER_BIT, color, false, 0.5f, 0);
    m_GLCaps.hasClearDepthf = true;
    m_Cache->Clear(GL_DEPTH_BUFFER_BIT, color, false, 0.25f, 0);
    ASSERT_EQ(4u, m_GL->Calls().size());
    EXPECT_EQ("glClearDepth", m_GL->Calls()[0].name);
    EXPECT_EQ(0.5, m_GL->Calls()[0].Real(0));
    EXPECT_EQ("glClearDepthf", m_GL->Calls()[2].name);
    EXPECT_EQ(0.25, m_GL->Calls()[2].Real(0));
}

TEST_F(GLStateCacheTest, DrawsPickTheirFormByCapabilitiesAndProgram)
{
    m_Caps->hasInstancing = true;
    m_GLCaps.hasBaseVertex = true;
    m_Cache->DrawArrays(0, 3, 6, 1);
    m_Cache->DrawArrays(1, 0, 4, 5);
    m_Cache->DrawElements(3, 32, 12, 5, 1);
    m_Cache->DrawElements(0, 0, 12, 5, 2);
    m_Cache->DrawElements(0, 0, 12, 0, 2);
    m_Cache->DrawElements(5, 8, 12, 0, 1);
    // Without base-vertex draws the base vertex is dropped; a tessellated program draws patches.
    m_GLCaps.hasBaseVertex = false;
    m_Cache->DrawElements(0, 0, 9, 5, 1);
    m_Cache->SetCurrentProgram(3, true);
    m_Cache->DrawArrays(0, 0, 3, 1);
    m_Cache->DrawElements(1, 0, 3, 0, 1);
    EXPECT_EQ((std::vector<std::string>{
                  Call("glDrawArrays", {GL_TRIANGLES, 3, 6}),
                  Call("glDrawArraysInstanced", {GL_TRIANGLE_STRIP, 0, 4, 5}),
                  Call("glDrawElementsBaseVertex", {GL_LINES, 12, GL_UNSIGNED_SHORT, 32, 5}),
                  Call("glDrawElementsInstancedBaseVertex", {GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, 0, 2, 5}),
                  Call("glDrawElementsInstanced", {GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, 0, 2}),
                  Call("glDrawElements", {GL_POINTS, 12, GL_UNSIGNED_SHORT, 8}),
                  Call("glDrawElements", {GL_TRIANGLES, 9, GL_UNSIGNED_SHORT, 0}),
                  Call("glDrawArrays", {GL_PATCHES, 0, 3}),
                  Call("glDrawElements", {GL_PATCHES, 3, GL_UNSIGNED_SHORT, 0}),
              }),
              Calls());

    // Without instancing an instance count above 1 draws once.
    m_Caps->hasInstancing = false;
    m_Cache->SetCurrentProgram(3, false);
    m_GL->ClearCalls();
    m_Cache->DrawArrays(0, 0, 3, 4);
    EXPECT_EQ((std::vector<std::string>{Call("glDrawArrays", {GL_TRIANGLES, 0, 3})}), Calls());
}

// A software rasteriser works on what it was given only from a submit on, so heavy geometry is
// submitted in parts as it is drawn; light frames are left to the swap.
TEST_F(GLStateCacheTest, DrawsSubmitOnceTheirElementsSinceTheLastSubmitReachTheLimit)
{
    m_Caps->hasInstancing = true;
    const int limit = static_cast<int>(GLStateCache::kSubmitAfterDrawnElements);
    const auto flushes = [&] {
        int count = 0;
        for (const RecordedGLCall& call : m_GL->Calls())
            count += call.name == "glFlush" ? 1 : 0;
        return count;
    };
    const auto indexed = [&](int count) { m_Cache->DrawElements(0, 0, count, 0, 1); };
    const struct
    {
        const char* name;
        std::function<void()> draws;
        int flushes;
    } cases[] = {
        {"a frame of small draws", [&] { for (int i = 0; i < 100; ++i) indexed(36); }, 0},
        {"just under the limit", [&] { indexed(limit - 1); }, 0},
        {"draws that reach it", [&] { indexed(limit / 2); m_Cache->DrawArrays(0, 0, limit / 2, 1); }, 1},
        {"the limit three times over", [&] { for (int i = 0; i < 6; ++i) indexed(limit / 2); }, 3},
        {"instances count", [&] { m_Cache->DrawArrays(0, 0, limit / 4, 4); }, 1},
        {"an explicit submit starts the count again", [&] { indexed(limit - 1); m_Cache->Submit(0); indexed(limit - 1); }, 1},
        {"so does a swap", [&] { indexed(limit - 1); m_Cache->NoteSwap(); indexed(limit - 1); }, 0},
    };
    for (const auto& c : cases)
    {
        m_Cache->Submit(0);
        m_GL->ClearCalls();
        c.draws();
        EXPECT_EQ(c.flushes, flushes()) << c.name;
    }
}

TEST_F(GLStateCacheTest, DesktopLevelsSetOneDrawBufferThroughDrawBuffer)
{
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    m_Cache->SetDrawBuffers(1, buffers);
    m_Cache->SetDrawBuffers(2, buffers);
    m_GLCaps.contextLevel = 2;
    m_Cache->SetDrawBuffers(1, buffers);
    m_GLCaps.contextLevel = 12;
    ASSERT_EQ(3u, m_GL->Calls().size());
    EXPECT_EQ(Call("glDrawBuffer", {GL_COLOR_ATTACHMENT0}), Calls()[0]);
    EXPECT_EQ("glDrawBuffers", m_GL->Calls()[1].name);
    EXPECT_EQ(2u, m_GL->Calls()[1].args[0]);
    EXPECT_EQ("glDrawBuffers", m_GL->Calls()[2].name);
    EXPECT_EQ(1u, m_GL->Calls()[2].args[0]);
}

TEST_F(GLStateCacheTest, StringAndFramebufferQueries)
{
    EXPECT_EQ("Mesa", std::string(m_Cache->GetString(0).c_str()));
    EXPECT_EQ("llvmpipe", std::string(m_Cache->GetString(1).c_str()));
    m_GL->Driver().version.reset();
    EXPECT_EQ("", std::string(m_Cache->GetString(2).c_str()));

    m_GL->Driver().integers[GL_RED_BITS] = 8;
    m_GL->Driver().integers[GL_STENCIL_BITS] = 8;
    m_GL->Driver().integers[GL_SAMPLES] = 4;
    m_GL->Driver().integers[GL_SAMPLE_BUFFERS] = 1;
    m_GL->Driver().integers[0x8ED4] = 16;
    int bits[10];
    m_Caps->hasMultiSample = false;
    m_Cache->GetFramebufferBits(bits);
    EXPECT_EQ((std::vector<int>{8, 0, 0, 0, 0, 8, 0, 0, 0, 0}), std::vector<int>(bits, bits + 10));
    m_Caps->hasMultiSample = true;
    m_GLCaps.hasCoverageSample = true;
    m_Cache->GetFramebufferBits(bits);
    EXPECT_EQ((std::vector<int>{8, 0, 0, 0, 0, 8, 4, 1, 16, 0}), std::vector<int>(bits, bits + 10));
}

TEST_F(GLStateCacheTest, CopyFramebufferIsOneNearestBlitOfTheSameRectangle)
{
    const GLFramebufferHandle source = m_Cache->GenFramebuffer();
    const GLFramebufferHandle destination = m_Cache->GenFramebuffer();
    const GLFramebufferHandle bound = m_Cache->GenFramebuffer();
    m_Cache->BindFramebuffer(kGLFramebufferSlotDraw, bound);
    m_GL->Driver().integers[GL_READ_BUFFER] = GL_BACK;
    m_GLCaps.hasFramebufferBlit = true;
    m_GL->ClearCalls();
    m_Cache->CopyFramebuffer(source, 4, destination, 96, 48, 1);
    const std::vector<std::string> expected = {
        Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, source.name}),
        Call("glGetIntegerv", {GL_READ_BUFFER, m_GL->Calls()[1].args[1]}),
        Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, source.name}),
        Call("glReadBuffer", {GL_COLOR_ATTACHMENT1}),
        Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, destination.name}),
        Call("glBlitFramebuffer", {0, 0, 96, 48, 0, 0, 96, 48, GL_DEPTH_BUFFER_BIT, GL_NEAREST}),
        Call("glBindFramebuffer", {GL_READ_FRAMEBUFFER, 0}),
        Call("glReadBuffer", {GL_BACK}),
        Call("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, bound.name}),
    };
    EXPECT_EQ(expected, Calls());

    // Read-buffer index 1 leaves the read buffer alone; the default framebuffer reads its back buffer.
    m_GL->ClearCalls();
    m_Cache->CopyFramebuffer(source, 1, destination, 8, 8, 0);
    for (const RecordedGLCall& call : m_GL->Calls())
        EXPECT_NE("glReadBuffer", call.name);
    m_GL->ClearCalls();
    m_Cache->CopyFramebuffer(GLFramebufferHandle{0, kGLDeletedContext}, 3, destination, 8, 8, 0);
    ASSERT_GE(m_GL->Calls().size(), 4u);
    EXPECT_EQ(Call("glReadBuffer", {GL_BACK}), Calls()[2]);

    // Without framebuffer blits nothing happens.
    m_GLCaps.hasFramebufferBlit = false;
    m_GL->ClearCalls();
    m_Cache->CopyFramebuffer(source, 4, destination, 96, 48, 1);
    EXPECT_TRUE(m_GL->Calls().empty());
}

TEST_F(GLStateCacheTest, IndirectTransformFeedbackAndComputeDraws)
{
    m_Cache->DrawArraysIndirect(0, 7, 16);
    m_Cache->DrawElementsIndirect(1, 7, 32);
    m_Cache->DispatchCompute(4, 2, 1);
    m_Cache->DispatchComputeIndirect(9, 12);
    m_Cache->DispatchComputeIndirect(9, 24);
    m_Cache->DrawTransformFeedback(3, 30);
    // A tessellated program: the direct draw takes patches, the capture and indirect draws do not.
    m_Cache->SetCurrentProgram(5, true);
    m_Cache->DrawTransformFeedback(0, 6);
    m_Cache->DrawArraysIndirect(0, 8, 0);
    EXPECT_EQ((std::vector<std::string>{
                  Call("glBindBuffer", {GL_DRAW_INDIRECT_BUFFER, 7}),
                  Call("glDrawArraysIndirect", {GL_TRIANGLES, 16}),
                  Call("glDrawElementsIndirect", {GL_TRIANGLE_STRIP, GL_UNSIGNED_SHORT, 32}),
                  Call("glDispatchCompute", {4, 2, 1}),
                  Call("glBindBuffer", {GL_DISPATCH_INDIRECT_BUFFER, 9}),
                  Call("glDispatchComputeIndirect", {12}),
                  Call("glDispatchComputeIndirect", {24}),
                  Call("glBeginTransformFeedback", {GL_LINES}),
                  Call("glDrawArrays", {GL_LINES, 0, 30}),
                  Call("glEndTransformFeedback"),
                  Call("glBeginTransformFeedback", {GL_TRIANGLES}),
                  Call("glDrawArrays", {GL_PATCHES, 0, 6}),
                  Call("glEndTransformFeedback"),
                  Call("glBindBuffer", {GL_DRAW_INDIRECT_BUFFER, 8}),
                  Call("glDrawArraysIndirect", {GL_TRIANGLES, 0}),
              }),
              Calls());
    EXPECT_EQ(8u, m_Cache->GetBufferBinding(5));
    EXPECT_EQ(9u, m_Cache->GetBufferBinding(4));
}

TEST_F(GLStateCacheTest, LabelsDebugMessagesAndCallSite)
{
    GLDriverRecord driver = SmallCoreDriver(true);
    driver.exportedNames.insert("glLabelObjectEXT");
    m_Contexts.Clear(*m_Cache);
    m_Cache.reset();
    // One driver double at a time: the old one withdraws its lookup when it goes.
    m_GL.reset();
    Start(driver);
    char text[16] = {};
    int length = 0;
    // Without label support nothing reaches GL.
    m_GLCaps.hasDebugLabel = false;
    m_Cache->SetObjectLabel(0, 5, 4, "mesh");
    m_Cache->GetObjectLabel(0, 5, 16, &length, text);
    m_Cache->InsertDebugMessage("frame");
    EXPECT_TRUE(m_GL->Calls().empty());

    // Labels without debug output: the EXT calls with the EXT identifiers of the tables.
    m_GLCaps.hasDebugLabel = true;
    m_Cache->SetObjectLabel(2, 5, 4, "prog");
    m_Cache->GetObjectLabel(0, 6, 16, &length, text);
    ASSERT_EQ(2u, m_GL->Calls().size());
    EXPECT_EQ("glLabelObjectEXT", m_GL->Calls()[0].name);
    EXPECT_EQ((std::vector<uint64_t>{0x8B40, 5, 4}), std::vector<uint64_t>(m_GL->Calls()[0].args.begin(),
                                                                           m_GL->Calls()[0].args.begin() + 3));
    EXPECT_EQ("glGetObjectLabelEXT", m_GL->Calls()[1].name);
    EXPECT_EQ((std::vector<uint64_t>{0x9151, 6, 16}), std::vector<uint64_t>(m_GL->Calls()[1].args.begin(),
                                                                            m_GL->Calls()[1].args.begin() + 3));

    // With debug output: the debug-output calls, and the message is read to its terminator.
    m_GLCaps.hasDebugOutput = true;
    m_GL->ClearCalls();
    m_Cache->SetObjectLabel(0, 5, 4, "mesh");
    m_Cache->InsertDebugMessage("frame");
    ASSERT_EQ(2u, m_GL->Calls().size());
    EXPECT_EQ("glObjectLabel", m_GL->Calls()[0].name);
    EXPECT_EQ("glDebugMessageInsert", m_GL->Calls()[1].name);
    const std::vector<uint64_t>& insert = m_GL->Calls()[1].args;
    ASSERT_EQ(6u, insert.size());
    EXPECT_EQ((std::vector<uint64_t>{GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0,
                                     GL_DEBUG_SEVERITY_NOTIFICATION}),
              std::vector<uint64_t>(insert.begin(), insert.begin() + 4));
    EXPECT_EQ(static_cast<uint64_t>(-1), insert[4] | 0xFFFFFFFF00000000ull);
    EXPECT_NE(0u, insert[4]);

    m_Cache->SetCallSite("DrawBuffers", "Runtime/GfxDevice/opengles/GfxDeviceGLES", 812);
    EXPECT_STREQ("DrawBuffers", m_Cache->GetCallSite().label);
    EXPECT_STREQ("Runtime/GfxDevice/opengles/GfxDeviceGLES", m_Cache->GetCallSite().file);
    EXPECT_EQ(812, m_Cache->GetCallSite().line);
}

// A shader reaches glDeleteShader once: its name then reads as deleted, and neither a deleted name
// nor name 0 reaches GL again.
TEST_F(GLStateCacheTest, ShadersAreDeletedOnceAndNameZeroNever)
{
    uint32_t shader = m_Cache->CompileShader(0, "void main(){}");
    const uint32_t name = shader;
    ASSERT_NE(0u, name);
    m_GL->ClearCalls();
    m_Cache->DeleteShader(shader);
    EXPECT_EQ(std::vector<std::string>{Call("glDeleteShader", {name})}, Calls());
    EXPECT_EQ(0xFFFFFFFFu, shader);
    m_GL->ClearCalls();
    m_Cache->DeleteShader(shader);
    uint32_t none = 0;
    m_Cache->DeleteShader(none);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(0u, none);
}

// A failed compile prints the driver's log; the source, between its headings and with the stage
// named, goes before it whenever the driver has one, an empty one (its length counts the
// terminating zero) included.
TEST_F(GLStateCacheTest, AFailedCompilePrintsTheSourceWheneverTheDriverHasOne)
{
    struct Case
    {
        int sourceLength;
        bool printsSource;
    };
    const Case cases[] = {{0, false}, {1, true}, {14, true}};
    for (const Case& c : cases)
    {
        GLDriverRecord driver = SmallCoreDriver(true);
        driver.observer = [&c](const RecordedGLCall& call)
        {
            const std::vector<uint64_t>& a = call.args;
            auto copy = [](const char* text, uint64_t capacity, uint64_t destination)
            {
                if (capacity > 0)
                    snprintf(reinterpret_cast<char*>(destination), capacity, "%s", text);
            };
            if (call.name == "glGetShaderiv")
            {
                GLint* value = reinterpret_cast<GLint*>(a[2]);
                if (a[1] == GL_COMPILE_STATUS)
                    *value = GL_FALSE;
                else if (a[1] == GL_INFO_LOG_LENGTH)
                    *value = 6;
                else if (a[1] == GL_SHADER_SOURCE_LENGTH)
                    *value = c.sourceLength;
                else if (a[1] == GL_SHADER_TYPE)
                    *value = GL_FRAGMENT_SHADER;
            }
            else if (call.name == "glGetShaderInfoLog")
                copy("oops!", a[1], a[3]);
            else if (call.name == "glGetShaderSource")
                copy(c.sourceLength == 14 ? "void main(){}" : "", a[1], a[3]);
        };
        m_Contexts.Clear(*m_Cache);
        m_Cache.reset();
        m_GL.reset();
        Start(driver);
        uint32_t shader = m_Cache->CompileShader(4, "void main(){}");
        ConsoleCapture console;
        EXPECT_FALSE(m_Cache->CheckShaderCompiled(shader)) << c.sourceLength;
        const std::string printed = console.Output();
        EXPECT_EQ(c.printsSource, printed.find("-------- Shader compilation failed\n") != std::string::npos)
            << c.sourceLength << ": " << printed;
        EXPECT_EQ(c.printsSource, printed.find("-------- failed compiling:\n") != std::string::npos)
            << c.sourceLength << ": " << printed;
        EXPECT_EQ(c.printsSource, printed.find("fragment") != std::string::npos) << c.sourceLength << ": " << printed;
        EXPECT_EQ(c.sourceLength == 14, printed.find("void main(){}") != std::string::npos) << printed;
        EXPECT_NE(std::string::npos, printed.find("oops!\n")) << c.sourceLength << ": " << printed;
        // The failed shader is deleted and its name left deleted.
        EXPECT_EQ(0xFFFFFFFFu, shader);
    }
}
