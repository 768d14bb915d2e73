#include "Runtime/GfxDevice/opengles/Objects/GLFramebufferManager.h"

#include "Runtime/GfxDevice/opengles/Objects/GLBlitProgram.h"

#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
const char kActiveDestroyed[] = "RenderTexture warning: Destroying active render texture. Switching to main context.";
} // namespace

// A state cache on the recording driver and a manager over it whose texture-id table is a map of
// the test's records.
class FramebufferManagerTest : public ::testing::Test
{
protected:
    FramebufferManagerTest() : m_Device(CoreTestDriver())
    {
        GLFramebufferHooks hooks = {};
        hooks.user = this;
        hooks.findTexture = &FindTexture;
        hooks.clear = &RecordClear;
        hooks.clearKeepingState = &RecordClearKeepingState;
        m_Manager = std::make_unique<GLFramebufferManager>(m_Device.Cache(), hooks);
        m_Device.GL().ClearCalls();
    }

    static GLTextureRecord* FindTexture(void* user, TextureID texture)
    {
        std::map<TextureID, GLTextureRecord>& textures = static_cast<FramebufferManagerTest*>(user)->m_Textures;
        auto found = textures.find(texture);
        return found != textures.end() ? &found->second : nullptr;
    }
    static void RecordClear(void* user, uint32_t flags, const float*, float, int)
    {
        static_cast<FramebufferManagerTest*>(user)->m_Clears.push_back(flags);
    }
    static void RecordClearKeepingState(void* user, uint32_t flags, const float*, float depth, int stencil)
    {
        FramebufferManagerTest& test = *static_cast<FramebufferManagerTest*>(user);
        test.m_StateKeepingClears.push_back(flags);
        test.m_StateKeepingClearValues.push_back({depth, stencil});
    }

    // A colour surface backed by a texture with the GL name, or by a renderbuffer when name is 0.
    GLRenderSurface ColorSurface(TextureID id, uint32_t glName, int dimension = kTexDim2D, int size = 64)
    {
        GLRenderSurface surface = {};
        surface.textureID = id;
        surface.width = size;
        surface.height = size;
        surface.depth = 1;
        surface.samples = 1;
        surface.dim = dimension;
        surface.colorSurface = 1;
        surface.formatIndex = kGLFormatRowRGBA8;
        if (glName != 0)
        {
            GLTextureRecord record = MakeGLTextureRecord();
            record.name = glName;
            record.dimension = static_cast<int16_t>(dimension);
            m_Textures[id] = record;
        }
        else
            surface.renderbuffer = 100 + id;
        return surface;
    }

    RenderTargetSetup MakeSetup(std::vector<GLRenderSurface*> colors, GLRenderSurface* depth, int mip = 0, int face = -1,
                                int slice = 0)
    {
        RenderTargetSetup setup = {};
        for (size_t i = 0; i < colors.size(); ++i)
            setup.color[i] = colors[i];
        setup.colorCount = static_cast<int>(colors.size());
        setup.depth = depth;
        setup.mipLevel = mip;
        setup.cubemapFace = face;
        setup.depthSlice = slice;
        return setup;
    }

    std::vector<uint64_t> ArgsOf(const std::string& name) const
    {
        for (const RecordedGLCall& call : m_Device.GL().Calls())
            if (call.name == name)
                return call.args;
        return {};
    }

    size_t Generated() const { return m_Device.CallsNamed("glGenFramebuffers").size(); }

    GLCacheOnDriver m_Device;
    std::map<TextureID, GLTextureRecord> m_Textures;
    std::vector<uint32_t> m_Clears;
    std::vector<uint32_t> m_StateKeepingClears;
    std::vector<std::pair<float, int>> m_StateKeepingClearValues;
    std::unique_ptr<GLFramebufferManager> m_Manager;
};

// One framebuffer object per distinct attachment set: the same surfaces again reuse it, another
// mip, slice or face makes a new one; colour entries past the count take no part; a single dummy
// colour counts as none and a dummy depth as no depth.
TEST_F(FramebufferManagerTest, KeysDecideWhichSetupsShareAFramebuffer)
{
    GLRenderSurface a = ColorSurface(1, 11);
    GLRenderSurface b = ColorSurface(2, 12);
    GLRenderSurface dummy = ColorSurface(3, 0);
    dummy.flags = kGLSurfaceDummy;
    GLRenderSurface depthDummy = {};
    depthDummy.flags = kGLSurfaceDummy;

    const GLFramebufferHandle first = m_Manager->GetOrCreateFramebuffer(MakeSetup({&a}, nullptr));
    EXPECT_EQ(1u, Generated());
    EXPECT_EQ(first, m_Manager->GetOrCreateFramebuffer(MakeSetup({&a}, nullptr)));
    EXPECT_EQ(1u, Generated());

    struct Case
    {
        const char* name;
        RenderTargetSetup setup;
        bool newObject;
    };
    RenderTargetSetup beyondCount = MakeSetup({&a}, nullptr);
    beyondCount.color[1] = &b;
    const Case cases[] = {
        {"another mip", MakeSetup({&a}, nullptr, 1), true},
        {"another slice", MakeSetup({&a}, nullptr, 0, -1, 2), true},
        {"another face", MakeSetup({&a}, nullptr, 0, 3), true},
        {"a second colour", MakeSetup({&a, &b}, nullptr), true},
        {"the colours swapped", MakeSetup({&b, &a}, nullptr), true},
        {"an entry past the count", beyondCount, false},
        {"a dummy depth", MakeSetup({&a}, &depthDummy), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t before = Generated();
        const GLFramebufferHandle handle = m_Manager->GetOrCreateFramebuffer(c.setup);
        EXPECT_EQ(before + (c.newObject ? 1 : 0), Generated());
        if (!c.newObject)
        {
            EXPECT_EQ(first, handle);
        }
    }

    const GLFramebufferKey dummyKey = MakeFramebufferKey(MakeSetup({&dummy}, &depthDummy));
    EXPECT_EQ(0u, dummyKey.colorCount);
    EXPECT_EQ(0, dummyKey.hasDepth);
    EXPECT_EQ(0u, dummyKey.colorRenderbuffers[0]);
    EXPECT_EQ(1u, MakeFramebufferKey(MakeSetup({&a}, &depthDummy)).colorCount);
}

// Cube faces clamp to 0..5 (7 is -Z, a negative face +X); layered targets without the all-layers
// entry point attach layer 0; renderbuffer surfaces attach their renderbuffer.
TEST_F(FramebufferManagerTest, AttachmentsByDimensionFaceAndSlice)
{
    const uint32_t target = m_Device.DeviceCaps().attachFramebufferTarget;
    struct Case
    {
        const char* name;
        int dimension;
        int face;
        int slice;
        bool withAllLayers;
        std::string expected;
    };
    const Case cases[] = {
        {"face 7", kTexDimCube, 7, 0, true,
         GLCallText("glFramebufferTexture2D", {target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 21, 0})},
        {"face -1 with a slice", kTexDimCube, -1, 0, true,
         GLCallText("glFramebufferTexture2D", {target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 21, 0})},
        {"cube, all faces", kTexDimCube, 2, -1, true, GLCallText("glFramebufferTexture", {target, GL_COLOR_ATTACHMENT0, 21, 0})},
        {"3D all slices without the entry point", kTexDim3D, -1, -1, false,
         GLCallText("glFramebufferTextureLayer", {target, GL_COLOR_ATTACHMENT0, 21, 0, 0})},
        {"array slice 3", kTexDim2DArray, -1, 3, true,
         GLCallText("glFramebufferTextureLayer", {target, GL_COLOR_ATTACHMENT0, 21, 0, 3})},
        {"2D", kTexDim2D, -1, 0, true, GLCallText("glFramebufferTexture2D", {target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 21, 0})},
    };
    auto allLayers = m_Device.Cache().gl.glFramebufferTexture;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Device.Cache().gl.glFramebufferTexture = c.withAllLayers ? allLayers : nullptr;
        GLRenderSurface surface = ColorSurface(static_cast<TextureID>(30 + (&c - cases)), 21, c.dimension);
        m_Device.GL().ClearCalls();
        m_Manager->GetOrCreateFramebuffer(MakeSetup({&surface}, nullptr, 0, c.face, c.slice));
        std::vector<std::string> attached = m_Device.CallsNamed(c.expected.substr(0, c.expected.find('(')));
        ASSERT_EQ(1u, attached.size());
        EXPECT_EQ(c.expected, attached[0]);
    }
    m_Device.Cache().gl.glFramebufferTexture = allLayers;

    GLRenderSurface renderbuffer = ColorSurface(50, 0);
    m_Device.GL().ClearCalls();
    m_Manager->GetOrCreateFramebuffer(MakeSetup({&renderbuffer}, nullptr));
    EXPECT_EQ(std::vector<std::string>{GLCallText("glFramebufferRenderbuffer",
                                                  {target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 150})},
              m_Device.CallsNamed("glFramebufferRenderbuffer"));
}

// While load actions are pending a viewport is only stored; the bind sends it once, and the same
// rectangle again sends nothing.
TEST_F(FramebufferManagerTest, APendingViewportReachesGLOnce)
{
    GLRenderSurface a = ColorSurface(1, 11, kTexDim2D, 32);
    m_Manager->SetRenderTargets(MakeSetup({&a}, nullptr));
    m_Device.GL().ClearCalls();
    m_Manager->SetViewport(GfxRectInt{1, 2, 3, 4});
    m_Manager->SetViewport(GfxRectInt{4, 3, 2, 1});
    EXPECT_TRUE(m_Device.CallsNamed("glViewport").empty());
    m_Manager->ApplyPendingLoadActions();
    m_Manager->ApplyPendingLoadActions();
    m_Manager->SetViewport(GfxRectInt{4, 3, 2, 1});
    EXPECT_EQ(std::vector<std::string>{GLCallText("glViewport", {4, 3, 2, 1})}, m_Device.CallsNamed("glViewport"));
    // Not pending: a new rectangle goes at once.
    m_Manager->SetViewport(GfxRectInt{0, 0, 8, 8});
    EXPECT_EQ(2u, m_Device.CallsNamed("glViewport").size());
    // The scissor follows the target's size.
    EXPECT_EQ(std::vector<std::string>{GLCallText("glScissor", {0, 0, 32, 32})}, m_Device.CallsNamed("glScissor"));
}

// The current target's surface goes: the warning once, every framebuffer that used it deleted,
// the back buffer bound; framebuffers of other surfaces stay.
TEST_F(FramebufferManagerTest, DestroyingTheActiveSurfaceFallsBackToTheBackBuffer)
{
    GLRenderSurface a = ColorSurface(1, 11);
    GLRenderSurface b = ColorSurface(2, 12);
    m_Manager->GetOrCreateFramebuffer(MakeSetup({&b}, nullptr));
    m_Manager->GetOrCreateFramebuffer(MakeSetup({&a}, nullptr, 1));
    m_Manager->SetRenderTargets(MakeSetup({&a}, nullptr));
    m_Manager->ApplyPendingLoadActions();
    const size_t cached = m_Manager->GetFramebufferCount();
    EXPECT_NE(0u, m_Device.Cache().GetFramebufferBinding(kGLFramebufferSlotDraw).name);
    m_Device.GL().ClearCalls();

    LogCapture log;
    m_Manager->DestroySurface(&a, m_Device.Contexts());
    EXPECT_EQ(1, log.Count(kActiveDestroyed));
    EXPECT_EQ(2u, m_Device.CallsNamed("glDeleteFramebuffers").size());
    EXPECT_EQ(cached - 2, m_Manager->GetFramebufferCount());
    EXPECT_EQ(0u, m_Device.Cache().GetFramebufferBinding(kGLFramebufferSlotDraw).name);
    EXPECT_EQ(0u, m_Manager->GetCurrentHandle().name);
    EXPECT_TRUE(m_Manager->IsCurrentValid());
    // The other surface's framebuffer is still cached.
    m_Device.GL().ClearCalls();
    m_Manager->GetOrCreateFramebuffer(MakeSetup({&b}, nullptr));
    EXPECT_EQ(0u, Generated());

    // A surface that is not a target goes without the warning.
    LogCapture quiet;
    m_Manager->DestroySurface(&b, m_Device.Contexts());
    EXPECT_EQ(0, quiet.Count(kActiveDestroyed));
    EXPECT_EQ(1u, m_Device.CallsNamed("glDeleteFramebuffers").size());
}

// A surface released by another context: nothing is deleted at once; the framebuffers that used
// it go when this context is activated again, and the setups that used it stop being valid.
TEST_F(FramebufferManagerTest, ReleasesQueuedByOtherContextsHappenAtActivation)
{
    GLRenderSurface a = ColorSurface(1, 11);
    GLRenderSurface r = ColorSurface(2, 0);
    m_Manager->GetOrCreateFramebuffer(MakeSetup({&a}, nullptr));
    m_Manager->GetOrCreateFramebuffer(MakeSetup({&r}, nullptr));
    m_Manager->SetRenderTargets(MakeSetup({&a}, nullptr));
    m_Device.GL().ClearCalls();

    m_Manager->QueueSurfaceRelease(&a);
    m_Manager->QueueSurfaceRelease(&r);
    EXPECT_FALSE(m_Manager->IsCurrentValid());
    EXPECT_EQ(0, m_Manager->GetCurrent().colorCount);
    EXPECT_TRUE(m_Device.CallsNamed("glDeleteFramebuffers").empty());

    LogCapture log;
    m_Manager->OnContextActivated(nullptr, nullptr);
    EXPECT_EQ(2u, m_Device.CallsNamed("glDeleteFramebuffers").size());
    EXPECT_EQ(0, log.Count(kActiveDestroyed));
    EXPECT_TRUE(m_Manager->IsCurrentValid());
    EXPECT_EQ(m_Manager->GetBackBufferColor(), m_Manager->GetCurrent().color[0]);
    // Nothing is queued any more.
    m_Device.GL().ClearCalls();
    m_Manager->OnContextActivated(nullptr, nullptr);
    EXPECT_TRUE(m_Device.CallsNamed("glDeleteFramebuffers").empty());
}

// Load actions by GPU kind: don't care becomes an invalidation where the driver discards by
// invalidating, a clear (black, depth 1) where it discards by clearing; a clear of the whole
// target on such a GPU replaces that extra clear.
TEST_F(FramebufferManagerTest, DontCareLoadsInvalidateOrClearOnce)
{
    GLDeviceCaps& caps = m_Device.DeviceCaps();
    ASSERT_TRUE(caps.hasInvalidateFramebuffer);
    GLRenderSurface a = ColorSurface(1, 11, kTexDim2D, 16);
    RenderTargetSetup setup = MakeSetup({&a}, nullptr);
    setup.colorLoadAction[0] = kLoadActionDontCare;

    caps.discardByInvalidate = true;
    caps.discardByClear = false;
    m_Manager->SetRenderTargets(setup);
    m_Manager->ApplyPendingLoadActions();
    ASSERT_EQ(1u, m_Device.CallsNamed("glInvalidateFramebuffer").size());
    const std::vector<uint64_t> args = ArgsOf("glInvalidateFramebuffer");
    ASSERT_EQ(3u, args.size());
    EXPECT_EQ(static_cast<uint64_t>(GL_FRAMEBUFFER), args[0]);
    EXPECT_EQ(1u, args[1]);
    EXPECT_TRUE(m_Clears.empty());

    caps.discardByInvalidate = false;
    caps.discardByClear = true;
    m_Manager->SetRenderTargets(setup);
    m_Manager->ApplyPendingLoadActions();
    EXPECT_EQ(std::vector<uint32_t>{1u}, m_Clears);

    m_Clears.clear();
    m_Manager->SetRenderTargets(setup);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Manager->Clear(1, color, 1.0f, 0);
    EXPECT_EQ(std::vector<uint32_t>{1u}, m_Clears);

    // A partial viewport keeps the don't-care clear before the asked one.
    m_Clears.clear();
    m_Manager->SetRenderTargets(setup);
    m_Manager->SetViewport(GfxRectInt{0, 0, 8, 8});
    m_Manager->Clear(1, color, 1.0f, 0);
    EXPECT_EQ((std::vector<uint32_t>{1u, 1u}), m_Clears);
}

// An invalidation names only the masked attachments: a framebuffer object's colours by their
// own index (a gap in the mask skips that index), then depth and stencil; the default
// framebuffer's by the buffer names it takes instead.
TEST_F(FramebufferManagerTest, InvalidationNamesTheMaskedAttachmentsOfTheBoundFramebuffer)
{
    GLRenderSurface first = ColorSurface(1, 11, kTexDim2D, 16);
    GLRenderSurface second = ColorSurface(2, 12, kTexDim2D, 16);
    GLRenderSurface third = ColorSurface(3, 13, kTexDim2D, 16);
    GLRenderSurface depth = ColorSurface(4, 0, kTexDim2D, 16);
    depth.colorSurface = 0;
    std::vector<std::vector<uint64_t>> invalidated;
    m_Device.GL().Driver().observer = [&invalidated](const RecordedGLCall& call)
    {
        if (call.name != "glInvalidateFramebuffer")
            return;
        EXPECT_EQ(static_cast<uint64_t>(GL_FRAMEBUFFER), call.args[0]);
        const GLenum* attachments = reinterpret_cast<const GLenum*>(call.args[2]);
        invalidated.emplace_back(attachments, attachments + call.args[1]);
    };
    struct Case
    {
        const char* name;
        bool backBuffer;
        bool colors[4];
        bool depthAndStencil;
        std::vector<uint64_t> expected; // empty: no call
    };
    const Case cases[] = {
        {"outer colours and depth", false, {true, false, true, false}, true,
         {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT2, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}},
        {"middle colour only", false, {false, true, false, false}, false, {GL_COLOR_ATTACHMENT1}},
        {"depth only", false, {false, false, false, false}, true, {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}},
        {"nothing", false, {false, false, false, false}, false, {}},
        {"a colour past the bound three", false, {false, false, false, true}, false, {}},
        {"default framebuffer colour", true, {true, false, false, false}, false, {GL_COLOR}},
        {"colour past the default framebuffer's one", true, {false, true, false, false}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.backBuffer)
            m_Manager->BindDescription(GLFramebufferManager::kBackBufferDescription);
        else
        {
            m_Manager->SetRenderTargets(MakeSetup({&first, &second, &third}, &depth));
            m_Manager->ApplyPendingLoadActions();
            ASSERT_NE(0u, m_Device.Cache().GetFramebufferBinding(kGLFramebufferSlotDraw).name);
        }
        invalidated.clear();
        bool mask[kMaxSupportedRenderTargets] = {};
        for (int i = 0; i < 4; ++i)
            mask[i] = c.colors[i];
        m_Manager->Invalidate(mask, c.depthAndStencil);
        if (c.expected.empty())
            EXPECT_TRUE(invalidated.empty());
        else
            EXPECT_EQ(std::vector<std::vector<uint64_t>>{c.expected}, invalidated);
    }
    m_Device.GL().Driver().observer = nullptr;
}

// A depth surface bound with the clear load action starts at the far plane with stencil 0: one
// clear of depth and stencil when the binding is applied, through the clear that leaves the draw's
// states as they were (it runs inside the draw that binds), on every GPU and beside a colour's
// don't-care clear. Applied once; a depth kept, or a second apply, clears nothing.
TEST_F(FramebufferManagerTest, AClearDepthLoadClearsDepthAndStencilOnceKeepingTheDrawsStates)
{
    // The hooks' flags: bit 0 colour, 1 depth, 2 stencil.
    const uint32_t colour = 1;
    const uint32_t depthAndStencil = 2 | 4;
    GLDeviceCaps& caps = m_Device.DeviceCaps();
    GLRenderSurface a = ColorSurface(1, 11, kTexDim2D, 16);
    // A renderbuffer-backed surface of the colour's size in the depth place.
    GLRenderSurface depth = ColorSurface(2, 0, kTexDim2D, 16);
    depth.colorSurface = 0;
    for (const bool byClear : {false, true})
    {
        SCOPED_TRACE(byClear ? "don't care by clearing" : "don't care by invalidating");
        caps.discardByClear = byClear;
        caps.discardByInvalidate = !byClear;
        m_Clears.clear();
        m_StateKeepingClears.clear();
        m_StateKeepingClearValues.clear();
        RenderTargetSetup setup = MakeSetup({&a}, &depth);
        setup.colorLoadAction[0] = kLoadActionDontCare;
        setup.depthLoadAction = kLoadActionClear;
        m_Manager->SetRenderTargets(setup);
        m_Manager->ApplyPendingLoadActions();
        EXPECT_EQ(std::vector<uint32_t>{depthAndStencil}, m_StateKeepingClears);
        EXPECT_EQ((std::vector<std::pair<float, int>>{{1.0f, 0}}), m_StateKeepingClearValues);
        EXPECT_EQ(byClear ? std::vector<uint32_t>{colour} : std::vector<uint32_t>{}, m_Clears);
        m_Manager->ApplyPendingLoadActions();
        EXPECT_EQ(1u, m_StateKeepingClears.size()) << "applied once";

        setup.depthLoadAction = kLoadActionKeep;
        setup.colorLoadAction[0] = kLoadActionKeep;
        m_Manager->SetRenderTargets(setup);
        m_Manager->ApplyPendingLoadActions();
        EXPECT_EQ(1u, m_StateKeepingClears.size()) << "a kept depth";
    }
}

// A resolve reads the source's attachment of the bound framebuffer; a source that is not bound
// is read from its own framebuffer (the bound one has no attachment for it).
TEST_F(FramebufferManagerTest, ResolvesReadTheSourcesOwnAttachment)
{
    GLDeviceCaps& caps = m_Device.DeviceCaps();
    ASSERT_TRUE(caps.hasFramebufferBlit);
    GLRenderSurface first = ColorSurface(1, 0);
    GLRenderSurface second = ColorSurface(2, 0);
    GLRenderSurface unbound = ColorSurface(3, 0);
    GLRenderSurface destination = ColorSurface(4, 14, kTexDim2D, 32);
    m_Manager->SetRenderTargets(MakeSetup({&first, &second}, nullptr));
    m_Manager->ApplyPendingLoadActions();
    const GLFramebufferHandle bound = m_Manager->GetBoundHandle();
    const GLFramebufferHandle own = m_Manager->GetColorFramebuffer(&unbound);
    ASSERT_NE(bound.name, own.name);

    struct Case
    {
        const char* name;
        GLRenderSurface* source;
        uint64_t readFramebuffer;
        uint64_t readBuffer;
    };
    const Case cases[] = {
        {"second attachment", &second, bound.name, GL_COLOR_ATTACHMENT1},
        {"first attachment", &first, bound.name, GL_COLOR_ATTACHMENT0},
        {"not bound", &unbound, own.name, GL_COLOR_ATTACHMENT0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Device.GL().ClearCalls();
        m_Manager->ResolveColor(&destination, c.source);
        const std::vector<std::string> readBuffers = m_Device.CallsNamed("glReadBuffer");
        ASSERT_FALSE(readBuffers.empty());
        EXPECT_EQ(GLCallText("glReadBuffer", {c.readBuffer}), readBuffers[0]);
        uint64_t readBinding = 0;
        for (const RecordedGLCall& call : m_Device.GL().Calls())
        {
            if (call.name == "glReadBuffer")
                break;
            if (call.name == "glBindFramebuffer" && call.args.at(0) != GL_DRAW_FRAMEBUFFER)
                readBinding = call.args.at(1);
        }
        EXPECT_EQ(c.readFramebuffer, readBinding);
        EXPECT_EQ(std::vector<std::string>{GLCallText("glBlitFramebuffer", {0, 0, 32, 32, 0, 0, 32, 32,
                                                                            GL_COLOR_BUFFER_BIT, GL_NEAREST})},
                  m_Device.CallsNamed("glBlitFramebuffer"));
    }
    // Without either side there is nothing to resolve.
    m_Device.GL().ClearCalls();
    m_Manager->ResolveColor(nullptr, &first);
    m_Manager->ResolveColor(&destination, nullptr);
    EXPECT_TRUE(m_Device.GL().Calls().empty());
}

// The sources by level: ES 2.0 has an empty version line and the attribute/varying/gl_FragColor
// block without a fragColor declaration; ES 3 and desktop levels name their versions and declare
// fragColor. The colour expression follows the variant and the conversion.
TEST(GLBlitProgramSources, VersionDefinesAndColourExpressionByLevelAndVariant)
{
    struct Case
    {
        const char* name;
        int level;
        int variant;
        bool toSRGB;
        const char* start;
        const char* expression;
    };
    const Case cases[] = {
        {"ES 2.0", kGLContextLevelES20, 1, false, "\n#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n", "FRAG_COLOR = c;"},
        {"ES 3.1", kGLContextLevelES31, 1, false, "#version 300 es\n#define ATTRIBUTE_IN in\n", "FRAG_COLOR = c;"},
        {"core, opaque", kGLContextLevelGL45, 0, false, "#version 150\n#define ATTRIBUTE_IN in\n",
         "FRAG_COLOR = vec4(c.rgb, 1.0);"},
        {"core, to sRGB", kGLContextLevelGL33, 1, true, "#version 150\n", "FRAG_COLOR = vec4(LinearToSRGB(c.rgb), c.a);"},
        {"ES 3.0, opaque to sRGB", kGLContextLevelES30, 0, true, "#version 300 es\n",
         "FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        char vertex[kGLBlitSourceCapacity];
        char fragment[kGLBlitSourceCapacity];
        ASSERT_TRUE(BuildBlitProgramSources(c.level, c.variant, c.toSRGB, vertex, fragment));
        const std::string vertexText = vertex;
        const std::string fragmentText = fragment;
        EXPECT_EQ(0u, vertexText.find(c.start));
        EXPECT_EQ(0u, fragmentText.find(c.start));
        EXPECT_NE(std::string::npos, fragmentText.find(c.expression));
        const bool es2 = c.level == kGLContextLevelES20;
        EXPECT_EQ(!es2, fragmentText.find("#define DECLARE_FRAG_COLOR out vec4 fragColor\n") != std::string::npos);
        EXPECT_EQ(es2, fragmentText.find("#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n") !=
                           std::string::npos);
        EXPECT_EQ(c.toSRGB, fragmentText.find("vec3 LinearToSRGB(vec3 c)\n") != std::string::npos);
        EXPECT_NE(std::string::npos,
                  vertexText.find("    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n"));
    }
}

// With object labels, a new framebuffer takes the label its attachments agree on; one attachment
// labelled otherwise leaves it unlabelled.
TEST_F(FramebufferManagerTest, FramebuffersTakeTheLabelTheirAttachmentsAgreeOn)
{
    m_Device.DeviceCaps().hasDebugLabel = true;
    m_Device.DeviceCaps().hasDebugOutput = true;
    ASSERT_NE(nullptr, m_Device.Cache().gl.glGetObjectLabel);
    std::map<uint64_t, std::string> labels = {{11, "Shadow"}, {12, "Shadow"}, {150 + 3, "Shadow"}, {14, "Other"}};
    std::vector<std::string> framebufferLabels;
    m_Device.GL().Driver().observer = [&](const RecordedGLCall& call) {
        if (call.name == "glGetObjectLabel")
        {
            auto found = labels.find(call.args.at(1));
            const std::string text = found != labels.end() ? found->second : std::string();
            char* out = reinterpret_cast<char*>(call.args.at(4));
            snprintf(out, static_cast<size_t>(call.args.at(2)), "%s", text.c_str());
            *reinterpret_cast<int*>(call.args.at(3)) = static_cast<int>(text.size());
        }
        if (call.name == "glObjectLabel" && call.args.at(0) == GL_FRAMEBUFFER)
            framebufferLabels.push_back(reinterpret_cast<const char*>(call.args.at(3)));
    };
    GLRenderSurface a = ColorSurface(1, 11);
    GLRenderSurface b = ColorSurface(2, 12);
    GLRenderSurface renderbuffer = ColorSurface(3, 0);
    renderbuffer.renderbuffer = 153;
    GLRenderSurface other = ColorSurface(4, 14);

    m_Manager->GetOrCreateFramebuffer(MakeSetup({&a, &b, &renderbuffer}, nullptr));
    EXPECT_EQ(std::vector<std::string>{"Shadow"}, framebufferLabels);
    m_Manager->GetOrCreateFramebuffer(MakeSetup({&a, &other}, nullptr));
    EXPECT_EQ(std::vector<std::string>{"Shadow"}, framebufferLabels);
    m_Device.GL().Driver().observer = nullptr;
}

// Discarding contents: the store action discards only a current target where invalidation
// exists; the load action becomes don't care on tile-based GPUs whether current or not.
TEST_F(FramebufferManagerTest, DiscardFlagsByTargetAndGPU)
{
    GLDeviceCaps& caps = m_Device.DeviceCaps();
    ASSERT_TRUE(caps.hasInvalidateFramebuffer);
    GLRenderSurface current = ColorSurface(1, 11);
    GLRenderSurface idle = ColorSurface(2, 12);
    m_Manager->SetRenderTargets(MakeSetup({&current}, nullptr));
    struct Case
    {
        const char* name;
        GLRenderSurface* surface;
        bool tiled;
        int store;
        int load;
    };
    const Case cases[] = {
        {"current, desktop", &current, false, kStoreActionDiscard, kLoadActionKeep},
        {"current, tiled", &current, true, kStoreActionDiscard, kLoadActionDontCare},
        {"idle, tiled", &idle, true, kStoreActionKeep, kLoadActionDontCare},
        {"idle, desktop", &idle, false, kStoreActionKeep, kLoadActionKeep},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        caps.isMali = c.tiled;
        c.surface->storeHint = 7;
        c.surface->loadAction = 7;
        EXPECT_EQ(c.load, m_Manager->FlagSurfaceDiscard(c.surface));
        EXPECT_EQ(c.store, c.surface->storeHint);
        EXPECT_EQ(c.load, c.surface->loadAction);
    }
    caps.isMali = false;
}

namespace
{
uintptr_t g_ManagerTestContextHandle = 0x1000;
uintptr_t ManagerTestContextHandle()
{
    return g_ManagerTestContextHandle;
}
} // namespace

// One record and manager per context; releasing a context drops its record only, keeps the
// current one current (even when the records move), and a context without a record changes
// nothing; clearing drops every record.
TEST_F(FramebufferManagerTest, ContextRecordsComeAndGoPerContext)
{
    SetGLXContextHandleQuery(&ManagerTestContextHandle);
    GLContextDataMap map;
    GLFramebufferManager* managers[3] = {};
    const uintptr_t handles[3] = {0x1000, 0x2000, 0x3000};
    for (int i = 0; i < 3; ++i)
    {
        g_ManagerTestContextHandle = handles[i];
        map.MakeCurrent(m_Device.Cache());
        managers[i] = map.GetCurrentManager();
        ASSERT_NE(nullptr, managers[i]);
    }
    EXPECT_NE(managers[0], managers[1]);
    g_ManagerTestContextHandle = 0x2000;
    map.MakeCurrent(m_Device.Cache());
    EXPECT_EQ(managers[1], map.GetCurrentManager());

    map.Release(0x1000);
    EXPECT_EQ(managers[1], map.GetCurrentManager());
    map.Release(0x9999);
    EXPECT_EQ(managers[1], map.GetCurrentManager());
    g_ManagerTestContextHandle = 0x3000;
    map.MakeCurrent(m_Device.Cache());
    EXPECT_EQ(managers[2], map.GetCurrentManager());
    map.Release(0x3000);
    EXPECT_EQ(nullptr, map.GetCurrentManager());
    // A released context gets a new record when it comes back.
    map.MakeCurrent(m_Device.Cache());
    EXPECT_NE(nullptr, map.GetCurrentManager());
    const GLVertexArrayHandle vertexArray = map.GetCurrentDefaultVertexArray();
    ASSERT_NE(0u, vertexArray.name);
    EXPECT_EQ(0x3000u, vertexArray.context);
    // The current record's back buffer, here a framebuffer of its own, is what an invalidation
    // binds for drawing.
    EXPECT_EQ(kGLDefaultFramebuffer, map.GetCurrentBackBufferFramebuffer());
    GLRenderSurface offscreen = ColorSurface(9, 0);
    map.GetCurrentManager()->SetBackBufferSurfaces(&offscreen, nullptr);
    const GLFramebufferHandle backBuffer = map.GetCurrentBackBufferFramebuffer();
    ASSERT_NE(0u, backBuffer.name);
    m_Device.GL().ClearCalls();
    m_Device.Cache().Invalidate(map);
    ASSERT_FALSE(m_Device.CallsNamed("glBindFramebuffer").empty());
    EXPECT_EQ(GLCallText("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, backBuffer.name}),
              m_Device.CallsNamed("glBindFramebuffer")[0]);

    // Clearing forgets the current record as well, also when another context is current by then
    // (whose vertex array it cannot delete).
    g_ManagerTestContextHandle = 0x2000;
    map.Clear(m_Device.Cache());
    EXPECT_EQ(nullptr, map.GetCurrentManager());
    EXPECT_EQ(0u, map.GetCurrentDefaultVertexArray().name);
    EXPECT_EQ(kGLDeletedContext, map.GetCurrentDefaultVertexArray().context);
    g_ManagerTestContextHandle = 0x1000;
    SetGLXContextHandleQuery(&ManagerTestContextHandle);
}
