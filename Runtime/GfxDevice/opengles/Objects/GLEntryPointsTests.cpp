#include "Runtime/GfxDevice/opengles/Objects/GLEntryPoints.h"

#include "Tools/Testing/RecordingGL/RecordingGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
struct ExtensionList
{
    std::set<std::string> names;
};

bool HasListedExtension(void* user, const char* name)
{
    return static_cast<ExtensionList*>(user)->names.count(name) != 0;
}

bool NoExtensions(void*, const char*)
{
    return false;
}

std::string SlotName(const RecordingGL& gl, const GLEntryPoints& table, int slot)
{
    return gl.NameOf(GetGLEntryPoint(table, slot));
}

bool WasLookedUp(const RecordingGL& gl, const std::string& name)
{
    const std::vector<std::string>& asked = gl.LookedUp();
    return std::find(asked.begin(), asked.end(), name) != asked.end();
}

// Every suffixed name the loader knows, so that the switch of a test decides what fills a slot.
const std::vector<std::string> kAllSuffixedNames = {
    "glBlendFuncSeparateiARB", "glBlendEquationiARB", "glBlendEquationSeparateiARB",
    "glRenderbufferStorageMultisampleEXT", "glFramebufferTexture2DMultisampleEXT",
    "glRenderbufferStorageMultisampleIMG", "glFramebufferTexture2DMultisampleIMG",
    "glRenderbufferStorageMultisampleAPPLE", "glResolveMultisampleFramebufferAPPLE",
    "glRenderbufferStorageMultisampleNV", "glDebugMessageControlKHR", "glDebugMessageCallbackKHR",
    "glDebugMessageInsertKHR", "glObjectLabelKHR", "glGetObjectLabelKHR", "glPushDebugGroupKHR",
    "glPopDebugGroupKHR", "glPushGroupMarkerEXT", "glPopGroupMarkerEXT", "glLabelObjectEXT",
    "glGenQueriesEXT", "glDeleteQueriesEXT", "glGetQueryObjectui64vEXT", "glBeginQueryEXT",
    "glEndQueryEXT", "glGetQueryObjectui64vNV", "glTexImage3DOES", "glTexSubImage3DOES",
    "glBindVertexArrayOES", "glDeleteVertexArraysOES", "glGenVertexArraysOES", "glDrawBuffersEXT",
    "glDrawBuffersNV", "glReadBufferNV", "glBlitFramebufferNV", "glDiscardFramebufferEXT",
    "glMapBufferRangeEXT", "glFlushMappedBufferRangeEXT", "glUnmapBufferOES", "glUnmapBufferEXT",
    "glMapBufferOES", "glGetProgramBinaryOES", "glProgramBinaryOES", "glCopyImageSubDataOES",
    "glCopyImageSubDataEXT", "glPatchParameteriOES", "glPatchParameteriEXT",
    "glDrawElementsBaseVertexOES", "glDrawElementsInstancedBaseVertexOES",
    "glDrawElementsBaseVertexEXT", "glDrawElementsInstancedBaseVertexEXT", "glTexPageCommitmentARB",
    "glTexPageCommitmentEXT", "glTexStorage2DEXT", "glTexStorage3DEXT", "glBlendBarrierKHR",
    "glBlendBarrierNV"};

GLDriverRecord DriverExportingEverySuffixedName()
{
    GLDriverRecord driver;
    driver.exportedNames.insert(kAllSuffixedNames.begin(), kAllSuffixedNames.end());
    return driver;
}
} // namespace

TEST(GLEntryPoints, TableHasOneSlotPerNameInListOrder)
{
    // 99 + 53 + 21 + 12 + 9 unconditional names, then 16 slots only extension names fill.
    EXPECT_EQ(194, kGLUnconditionalEntryPointCount);
    EXPECT_EQ(210, kGLEntryPointCount);
    EXPECT_STREQ("glActiveTexture", GetGLEntryPointName(0));
    EXPECT_STREQ("glViewport", GetGLEntryPointName(98));
    EXPECT_STREQ("glGenQueries", GetGLEntryPointName(99));
    EXPECT_STREQ("glDeleteSync", GetGLEntryPointName(151));
    EXPECT_STREQ("glProgramUniform1fv", GetGLEntryPointName(152));
    EXPECT_STREQ("glBindImageTexture", GetGLEntryPointName(173));
    EXPECT_STREQ("glDrawBuffer", GetGLEntryPointName(185));
    EXPECT_STREQ("glColorMaski", GetGLEntryPointName(193));
    EXPECT_STREQ("glFramebufferTexture2DMultisample", GetGLEntryPointName(194));
    EXPECT_STREQ("glBlendBarrier", GetGLEntryPointName(209));
    EXPECT_EQ(nullptr, GetGLEntryPointName(-1));
    EXPECT_EQ(nullptr, GetGLEntryPointName(210));

    std::set<std::string> distinct;
    for (int i = 0; i < kGLEntryPointCount; ++i)
        distinct.insert(GetGLEntryPointName(i));
    EXPECT_EQ(210u, distinct.size());
}

TEST(GLEntryPoints, UnconditionalNamesAreLookedUpFirstInOrderAndStoredAsAnswered)
{
    GLDriverRecord driver;
    driver.missingNames = {"glDispatchCompute", "glGetStringi"};
    RecordingGL gl(driver);
    GLEntryPoints table = {};
    LoadGLEntryPoints(table, 12, &NoExtensions, nullptr);

    const std::vector<std::string>& asked = gl.LookedUp();
    ASSERT_GE(asked.size(), 194u);
    for (int i = 0; i < kGLUnconditionalEntryPointCount; ++i)
        EXPECT_EQ(GetGLEntryPointName(i), asked[i]) << i;

    EXPECT_EQ("glActiveTexture", SlotName(gl, table, kGLEntry_glActiveTexture));
    EXPECT_EQ("glColorMaski", SlotName(gl, table, kGLEntry_glColorMaski));
    EXPECT_EQ(table.glViewport, GetGLEntryPoint(table, kGLEntry_glViewport));
    // Missing names stay null; nothing stands in for them.
    EXPECT_EQ(nullptr, table.glDispatchCompute);
    EXPECT_EQ(nullptr, table.glGetStringi);
    // Slots only extension names fill stay null when the driver has none of them.
    EXPECT_EQ(nullptr, table.glBlendBarrier);
    EXPECT_EQ(nullptr, table.glFramebufferTexture2DMultisample);
    EXPECT_EQ(nullptr, table.glMapBuffer);
}

TEST(GLEntryPoints, CallsGoThroughTheLoadedFunctions)
{
    GLDriverRecord driver;
    driver.version = "4.5 (Core Profile) Mesa";
    RecordingGL gl(driver);
    GLEntryPoints table = {};
    LoadGLEntryPoints(table, 12, &NoExtensions, nullptr);

    table.glViewport(1, 2, 640, 480);
    EXPECT_STREQ("4.5 (Core Profile) Mesa", reinterpret_cast<const char*>(table.glGetString(GL_VERSION)));
    ASSERT_EQ(2u, gl.Calls().size());
    EXPECT_EQ("glViewport", gl.Calls()[0].name);
    EXPECT_EQ((std::vector<uint64_t>{1, 2, 640, 480}), gl.Calls()[0].args);
    EXPECT_EQ("glGetString", gl.Calls()[1].name);
}

TEST(GLEntryPoints, MultisampleStorageOfTheEXTNameReplacesTheCoreOne)
{
    GLDriverRecord driver;
    driver.exportedNames = {"glRenderbufferStorageMultisampleEXT", "glRenderbufferStorageMultisampleNV"};
    RecordingGL gl(driver);
    GLEntryPoints table = {};
    LoadGLEntryPoints(table, 12, &NoExtensions, nullptr);
    EXPECT_EQ("glRenderbufferStorageMultisampleEXT",
              SlotName(gl, table, kGLEntry_glRenderbufferStorageMultisample));
}

TEST(GLEntryPoints, DebugOutputTakesTheKHRNamesOnESLevelsAndTheCoreNamesOnCoreLevels)
{
    const int debugSlots[] = {kGLEntry_glDebugMessageControl, kGLEntry_glDebugMessageCallback,
                              kGLEntry_glDebugMessageInsert,  kGLEntry_glObjectLabel,
                              kGLEntry_glGetObjectLabel,      kGLEntry_glPushDebugGroup,
                              kGLEntry_glPopDebugGroup};
    struct Case
    {
        int level;
        const char* suffix;
    };
    const Case cases[] = {{1, "KHR"}, {4, "KHR"}, {5, ""}, {12, ""}};
    for (const Case& c : cases)
    {
        RecordingGL gl(DriverExportingEverySuffixedName());
        GLEntryPoints table = {};
        LoadGLEntryPoints(table, c.level, &NoExtensions, nullptr);
        for (int slot : debugSlots)
            EXPECT_EQ(std::string(GetGLEntryPointName(slot)) + c.suffix, SlotName(gl, table, slot))
                << "level " << c.level;
    }
    RecordingGL gl(DriverExportingEverySuffixedName());
    GLEntryPoints table = {};
    LoadGLEntryPoints(table, 0, &NoExtensions, nullptr);
    EXPECT_EQ(nullptr, table.glDebugMessageControl);
}

TEST(GLEntryPoints, WithoutExtensionsOnlyTheUntestedFallbacksAreLookedUp)
{
    GLDriverRecord driver = DriverExportingEverySuffixedName();
    // Core names absent, so that any extension fill would show.
    driver.missingNames = {"glTexImage3D", "glBindVertexArray", "glDrawBuffers", "glInvalidateFramebuffer",
                           "glGenQueries", "glCopyImageSubData", "glTexStorage2D", "glBlendFuncSeparatei"};
    RecordingGL gl(driver);
    GLEntryPoints table = {};
    LoadGLEntryPoints(table, 3, &NoExtensions, nullptr);

    // Steps that test no extension still fill.
    EXPECT_EQ("glRenderbufferStorageMultisampleEXT", SlotName(gl, table, kGLEntry_glRenderbufferStorageMultisample));
    EXPECT_EQ("glFramebufferTexture2DMultisampleEXT", SlotName(gl, table, kGLEntry_glFramebufferTexture2DMultisample));
    EXPECT_EQ("glResolveMultisampleFramebufferAPPLE", SlotName(gl, table, kGLEntry_glResolveMultisampleFramebuffer));
    EXPECT_EQ("glPushGroupMarkerEXT", SlotName(gl, table, kGLEntry_glPushGroupMarker));
    EXPECT_EQ("glGenQueriesEXT", SlotName(gl, table, kGLEntry_glGenQueries));
    EXPECT_EQ("glDebugMessageControlKHR", SlotName(gl, table, kGLEntry_glDebugMessageControl));
    // Extension-tested steps fill nothing and do not even ask.
    EXPECT_EQ(nullptr, table.glTexImage3D);
    EXPECT_EQ(nullptr, table.glBindVertexArray);
    EXPECT_EQ(nullptr, table.glDrawBuffers);
    EXPECT_EQ(nullptr, table.glInvalidateFramebuffer);
    EXPECT_EQ(nullptr, table.glCopyImageSubData);
    EXPECT_EQ(nullptr, table.glTexStorage2D);
    EXPECT_EQ(nullptr, table.glBlendFuncSeparatei);
    EXPECT_EQ(nullptr, table.glBlendBarrier);
    EXPECT_EQ(nullptr, table.glMapBuffer);
    EXPECT_EQ(nullptr, table.glTexPageCommitment);
    for (const char* name : {"glBlendFuncSeparateiARB", "glTexImage3DOES", "glDrawBuffersEXT",
                             "glDiscardFramebufferEXT", "glMapBufferOES", "glBlendBarrierKHR",
                             "glTexPageCommitmentARB", "glTexStorage2DEXT"})
        EXPECT_FALSE(WasLookedUp(gl, name)) << name;
}

TEST(GLEntryPoints, ExtensionFallbacksFillOnlyMissingSlotsInTheirOrder)
{
    struct Case
    {
        std::vector<std::string> extensions;
        std::vector<std::string> missingCore;
        std::vector<std::string> suffixedAbsent;
        int slot;
        const char* expected; // "" when the slot stays null
    };
    const Case cases[] = {
        // A resolved core function is kept.
        {{"GL_EXT_discard_framebuffer"}, {}, {}, kGLEntry_glInvalidateFramebuffer, "glInvalidateFramebuffer"},
        {{"GL_EXT_discard_framebuffer"}, {"glInvalidateFramebuffer"}, {}, kGLEntry_glInvalidateFramebuffer,
         "glDiscardFramebufferEXT"},
        {{"GL_EXT_draw_buffers", "GL_NV_draw_buffers"}, {"glDrawBuffers"}, {}, kGLEntry_glDrawBuffers,
         "glDrawBuffersEXT"},
        {{"GL_NV_draw_buffers"}, {"glDrawBuffers"}, {}, kGLEntry_glDrawBuffers, "glDrawBuffersNV"},
        // The EXT extension wins the test even when its function is absent: NV is not tried.
        {{"GL_EXT_draw_buffers", "GL_NV_draw_buffers"}, {"glDrawBuffers"}, {"glDrawBuffersEXT"},
         kGLEntry_glDrawBuffers, ""},
        {{"GL_OES_copy_image", "GL_EXT_copy_image"}, {"glCopyImageSubData"}, {}, kGLEntry_glCopyImageSubData,
         "glCopyImageSubDataOES"},
        {{"GL_EXT_copy_image"}, {"glCopyImageSubData"}, {}, kGLEntry_glCopyImageSubData, "glCopyImageSubDataEXT"},
        {{"GL_EXT_tessellation_shader"}, {"glPatchParameteri"}, {}, kGLEntry_glPatchParameteri,
         "glPatchParameteriEXT"},
        {{"GL_EXT_draw_elements_base_vertex"}, {"glDrawElementsInstancedBaseVertex"}, {},
         kGLEntry_glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT"},
        {{"GL_EXT_map_buffer_range"}, {"glUnmapBuffer"}, {}, kGLEntry_glUnmapBuffer, "glUnmapBufferOES"},
        {{"GL_EXT_map_buffer_range"}, {"glUnmapBuffer"}, {"glUnmapBufferOES"}, kGLEntry_glUnmapBuffer,
         "glUnmapBufferEXT"},
        {{"GL_OES_map_buffer"}, {}, {}, kGLEntry_glMapBuffer, "glMapBufferOES"},
        {{"GL_OES_vertex_array_object"}, {"glGenVertexArrays"}, {}, kGLEntry_glGenVertexArrays,
         "glGenVertexArraysOES"},
        {{"GL_OES_texture_3D"}, {"glTexSubImage3D"}, {}, kGLEntry_glTexSubImage3D, "glTexSubImage3DOES"},
        {{"GL_NV_read_buffer"}, {"glReadBuffer"}, {}, kGLEntry_glReadBuffer, "glReadBufferNV"},
        {{"GL_NV_framebuffer_blit"}, {"glBlitFramebuffer"}, {}, kGLEntry_glBlitFramebuffer, "glBlitFramebufferNV"},
        {{"GL_OES_get_program_binary"}, {"glProgramBinary"}, {}, kGLEntry_glProgramBinary, "glProgramBinaryOES"},
        {{"GL_EXT_texture_storage"}, {"glTexStorage3D"}, {}, kGLEntry_glTexStorage3D, "glTexStorage3DEXT"},
        {{"GL_ARB_draw_buffers_blend"}, {"glBlendEquationi"}, {}, kGLEntry_glBlendEquationi, "glBlendEquationiARB"},
        {{"GL_ARB_sparse_texture", "GL_EXT_sparse_texture"}, {}, {}, kGLEntry_glTexPageCommitment,
         "glTexPageCommitmentARB"},
        {{"GL_EXT_sparse_texture"}, {}, {}, kGLEntry_glTexPageCommitment, "glTexPageCommitmentEXT"},
        {{"GL_KHR_blend_equation_advanced", "GL_NV_blend_equation_advanced"}, {}, {}, kGLEntry_glBlendBarrier,
         "glBlendBarrierKHR"},
        {{"GL_NV_blend_equation_advanced"}, {}, {}, kGLEntry_glBlendBarrier, "glBlendBarrierNV"},
        // The query fallbacks: EXT first, then NV for the 64-bit result.
        {{}, {"glGetQueryObjectui64v"}, {}, kGLEntry_glGetQueryObjectui64v, "glGetQueryObjectui64vEXT"},
        {{}, {"glGetQueryObjectui64v"}, {"glGetQueryObjectui64vEXT"}, kGLEntry_glGetQueryObjectui64v,
         "glGetQueryObjectui64vNV"},
        // Multisample storage: after EXT, the IMG, APPLE and NV names in that order.
        {{}, {"glRenderbufferStorageMultisample"}, {"glRenderbufferStorageMultisampleEXT"},
         kGLEntry_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG"},
        {{}, {"glRenderbufferStorageMultisample"},
         {"glRenderbufferStorageMultisampleEXT", "glRenderbufferStorageMultisampleIMG"},
         kGLEntry_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE"},
        {{}, {}, {"glFramebufferTexture2DMultisampleEXT"}, kGLEntry_glFramebufferTexture2DMultisample,
         "glFramebufferTexture2DMultisampleIMG"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        GLDriverRecord driver = DriverExportingEverySuffixedName();
        driver.missingNames.insert(c.missingCore.begin(), c.missingCore.end());
        driver.missingNames.insert(c.suffixedAbsent.begin(), c.suffixedAbsent.end());
        ExtensionList extensions;
        extensions.names.insert(c.extensions.begin(), c.extensions.end());
        RecordingGL gl(driver);
        GLEntryPoints table = {};
        LoadGLEntryPoints(table, 12, &HasListedExtension, &extensions);
        EXPECT_EQ(c.expected, SlotName(gl, table, c.slot)) << "case " << index << " slot " << GetGLEntryPointName(c.slot);
        ++index;
    }
}

TEST(GLEntryPoints, TheDefaultLookupAsksTheGLLibrary)
{
    SetGLProcLookup(nullptr);
    // The system library answers a core name without a context.
    EXPECT_NE(nullptr, GetGLProcAddress("glGetError"));
}
