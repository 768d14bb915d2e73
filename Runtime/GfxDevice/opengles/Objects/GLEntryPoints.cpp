#include "Runtime/GfxDevice/opengles/Objects/GLEntryPoints.h"

#include <GL/glx.h>

#include <cstddef>

namespace
{
constexpr const char* kEntryPointNames[kGLEntryPointCount] = {
#define ZANTH_GL_ENTRY_NAME(name, type) #name,
    ZANTH_GL_ENTRY_POINTS(ZANTH_GL_ENTRY_NAME)
#undef ZANTH_GL_ENTRY_NAME
};

constinit GLProcLookupFunction g_Lookup = nullptr;

// Offsets of the slots, so that the table can be walked by index (all slots are plain function
// pointers of one size).
constexpr size_t kEntryPointOffsets[kGLEntryPointCount] = {
#define ZANTH_GL_ENTRY_OFFSET(name, type) offsetof(GLEntryPoints, name),
    ZANTH_GL_ENTRY_POINTS(ZANTH_GL_ENTRY_OFFSET)
#undef ZANTH_GL_ENTRY_OFFSET
};

// To fill a slot from a name: only while it is still null, and only with a found function.
template <typename Slot>
void Fill(Slot& slot, const char* name)
{
    if (slot != nullptr)
        return;
    void* found = GetGLProcAddress(name);
    if (found != nullptr)
        slot = reinterpret_cast<Slot>(found);
}

class ExtensionQuery
{
public:
    ExtensionQuery(GLExtensionQueryFunction query, void* user) : m_Query(query), m_User(user) {}
    bool operator()(const char* name) const { return m_Query != nullptr && m_Query(m_User, name); }

private:
    GLExtensionQueryFunction m_Query;
    void* m_User;
};
} // namespace

const char* GetGLEntryPointName(int index)
{
    if (index < 0 || index >= kGLEntryPointCount)
        return nullptr;
    return kEntryPointNames[index];
}

void* GetGLEntryPoint(const GLEntryPoints& table, int index)
{
    if (index < 0 || index >= kGLEntryPointCount)
        return nullptr;
    void (*const* slot)() = reinterpret_cast<void (*const*)()>(reinterpret_cast<const char*>(&table) +
                                                                kEntryPointOffsets[index]);
    return reinterpret_cast<void*>(*slot);
}

void SetGLProcLookup(GLProcLookupFunction lookup)
{
    g_Lookup = lookup;
}

void* GetGLProcAddress(const char* name)
{
    if (g_Lookup != nullptr)
        return g_Lookup(name);
    return reinterpret_cast<void*>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

void LoadGLEntryPoints(GLEntryPoints& table, int contextLevel, GLExtensionQueryFunction hasExtension,
                       void* user)
{
    const ExtensionQuery has(hasExtension, user);

    // The unconditional names, stored as the lookup answers them.
#define ZANTH_GL_LOAD_UNCONDITIONAL(name, type)                                                        \
    if (kGLEntry_##name < kGLUnconditionalEntryPointCount)                                             \
        table.name = reinterpret_cast<type>(GetGLProcAddress(#name));
    ZANTH_GL_ENTRY_POINTS(ZANTH_GL_LOAD_UNCONDITIONAL)
#undef ZANTH_GL_LOAD_UNCONDITIONAL

    if (has("GL_ARB_draw_buffers_blend"))
    {
        Fill(table.glBlendFuncSeparatei, "glBlendFuncSeparateiARB");
        Fill(table.glBlendEquationi, "glBlendEquationiARB");
        Fill(table.glBlendEquationSeparatei, "glBlendEquationSeparateiARB");
    }

    // Some drivers export a core multisample storage that misbehaves beside the EXT one, which
    // wins whenever it exists.
    if (void* multisampleEXT = GetGLProcAddress("glRenderbufferStorageMultisampleEXT"))
        table.glRenderbufferStorageMultisample = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(multisampleEXT);

    Fill(table.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT");
    Fill(table.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
    Fill(table.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG");
    Fill(table.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    Fill(table.glResolveMultisampleFramebuffer, "glResolveMultisampleFramebufferAPPLE");
    Fill(table.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");

    if (contextLevel >= 1 && contextLevel <= 4)
    {
        Fill(table.glDebugMessageControl, "glDebugMessageControlKHR");
        Fill(table.glDebugMessageCallback, "glDebugMessageCallbackKHR");
        Fill(table.glDebugMessageInsert, "glDebugMessageInsertKHR");
        Fill(table.glObjectLabel, "glObjectLabelKHR");
        Fill(table.glGetObjectLabel, "glGetObjectLabelKHR");
        Fill(table.glPushDebugGroup, "glPushDebugGroupKHR");
        Fill(table.glPopDebugGroup, "glPopDebugGroupKHR");
    }
    else if (contextLevel >= 5 && contextLevel <= 12)
    {
        Fill(table.glDebugMessageControl, "glDebugMessageControl");
        Fill(table.glDebugMessageCallback, "glDebugMessageCallback");
        Fill(table.glDebugMessageInsert, "glDebugMessageInsert");
        Fill(table.glObjectLabel, "glObjectLabel");
        Fill(table.glGetObjectLabel, "glGetObjectLabel");
        Fill(table.glPushDebugGroup, "glPushDebugGroup");
        Fill(table.glPopDebugGroup, "glPopDebugGroup");
    }

    Fill(table.glPushGroupMarker, "glPushGroupMarkerEXT");
    Fill(table.glPopGroupMarker, "glPopGroupMarkerEXT");
    Fill(table.glLabelObject, "glLabelObjectEXT");
    Fill(table.glGetObjectLabelEXT, "glGetObjectLabelEXT");

    Fill(table.glGenQueries, "glGenQueriesEXT");
    Fill(table.glDeleteQueries, "glDeleteQueriesEXT");
    Fill(table.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    Fill(table.glBeginQuery, "glBeginQueryEXT");
    Fill(table.glEndQuery, "glEndQueryEXT");
    Fill(table.glGetQueryObjectui64v, "glGetQueryObjectui64vNV");

    if (has("GL_OES_texture_3D"))
    {
        Fill(table.glTexImage3D, "glTexImage3DOES");
        Fill(table.glTexSubImage3D, "glTexSubImage3DOES");
    }
    if (has("GL_OES_vertex_array_object"))
    {
        Fill(table.glBindVertexArray, "glBindVertexArrayOES");
        Fill(table.glDeleteVertexArrays, "glDeleteVertexArraysOES");
        Fill(table.glGenVertexArrays, "glGenVertexArraysOES");
    }
    if (has("GL_EXT_draw_buffers"))
        Fill(table.glDrawBuffers, "glDrawBuffersEXT");
    else if (has("GL_NV_draw_buffers"))
        Fill(table.glDrawBuffers, "glDrawBuffersNV");
    if (has("GL_NV_read_buffer"))
        Fill(table.glReadBuffer, "glReadBufferNV");
    if (has("GL_NV_framebuffer_blit"))
        Fill(table.glBlitFramebuffer, "glBlitFramebufferNV");
    // Discard takes the same arguments as invalidate (target, count, attachments).
    if (has("GL_EXT_discard_framebuffer"))
        Fill(table.glInvalidateFramebuffer, "glDiscardFramebufferEXT");
    if (has("GL_EXT_map_buffer_range"))
    {
        Fill(table.glMapBufferRange, "glMapBufferRangeEXT");
        Fill(table.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        Fill(table.glUnmapBuffer, "glUnmapBufferOES");
        Fill(table.glUnmapBuffer, "glUnmapBufferEXT");
    }
    if (has("GL_OES_map_buffer"))
    {
        Fill(table.glMapBuffer, "glMapBufferOES");
        Fill(table.glUnmapBuffer, "glUnmapBufferOES");
    }
    if (has("GL_OES_get_program_binary"))
    {
        Fill(table.glGetProgramBinary, "glGetProgramBinaryOES");
        Fill(table.glProgramBinary, "glProgramBinaryOES");
    }
    if (has("GL_OES_copy_image"))
        Fill(table.glCopyImageSubData, "glCopyImageSubDataOES");
    else if (has("GL_EXT_copy_image"))
        Fill(table.glCopyImageSubData, "glCopyImageSubDataEXT");
    if (has("GL_OES_tessellation_shader"))
        Fill(table.glPatchParameteri, "glPatchParameteriOES");
    else if (has("GL_EXT_tessellation_shader"))
        Fill(table.glPatchParameteri, "glPatchParameteriEXT");
    if (has("GL_OES_draw_elements_base_vertex"))
    {
        Fill(table.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        Fill(table.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (has("GL_EXT_draw_elements_base_vertex"))
    {
        Fill(table.glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        Fill(table.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }
    if (has("GL_ARB_sparse_texture"))
        Fill(table.glTexPageCommitment, "glTexPageCommitmentARB");
    else if (has("GL_EXT_sparse_texture"))
        Fill(table.glTexPageCommitment, "glTexPageCommitmentEXT");
    if (has("GL_EXT_texture_storage"))
    {
        Fill(table.glTexStorage2D, "glTexStorage2DEXT");
        Fill(table.glTexStorage3D, "glTexStorage3DEXT");
    }
    if (has("GL_KHR_blend_equation_advanced"))
        Fill(table.glBlendBarrier, "glBlendBarrierKHR");
    else if (has("GL_NV_blend_equation_advanced"))
        Fill(table.glBlendBarrier, "glBlendBarrierNV");
}
