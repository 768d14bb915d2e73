#pragma once
// The table of GL entry points the OpenGL device calls through. The device links no GL function
// directly (GLX aside): every slot is looked up by name when the device starts, and every call goes
// through the state cache's copy of this table. One list below makes the slots, their names, the
// loader and the recording test double, so that they can never disagree about the order.

#include <GL/gl.h>
#include <GL/glext.h>

// Slot types the desktop headers lack (the functions exist only under extension names on some
// drivers); their signatures are those of the extension functions that fill them.
typedef void(APIENTRYP PFNZANTHFRAMEBUFFERTEXTURE2DMULTISAMPLEPROC)(GLenum target, GLenum attachment,
                                                                   GLenum textarget, GLuint texture,
                                                                   GLint level, GLsizei samples);
typedef void(APIENTRYP PFNZANTHRESOLVEMULTISAMPLEFRAMEBUFFERPROC)(void);

// X(slot, pointer type), in lookup order: the five unconditional lists, then the slots that only
// extension names fill.
#define ZANTH_GL_ENTRY_POINTS(X) \
    X(glActiveTexture, PFNGLACTIVETEXTUREPROC)                                             \
    X(glAttachShader, PFNGLATTACHSHADERPROC)                                               \
    X(glBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC)                                   \
    X(glBindBuffer, PFNGLBINDBUFFERPROC)                                                   \
    X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                                         \
    X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                                       \
    X(glBindTexture, decltype(&::glBindTexture))                                           \
    X(glBlendEquation, PFNGLBLENDEQUATIONPROC)                                             \
    X(glBlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC)                             \
    X(glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC)                                     \
    X(glBufferData, PFNGLBUFFERDATAPROC)                                                   \
    X(glBufferSubData, PFNGLBUFFERSUBDATAPROC)                                             \
    X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                           \
    X(glClear, decltype(&::glClear))                                                       \
    X(glClearColor, decltype(&::glClearColor))                                             \
    X(glClearDepthf, PFNGLCLEARDEPTHFPROC)                                                 \
    X(glClearStencil, decltype(&::glClearStencil))                                         \
    X(glColorMask, decltype(&::glColorMask))                                               \
    X(glCompileShader, PFNGLCOMPILESHADERPROC)                                             \
    X(glCompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC)                               \
    X(glCompressedTexSubImage2D, PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC)                         \
    X(glCopyTexImage2D, decltype(&::glCopyTexImage2D))                                     \
    X(glCopyTexSubImage2D, decltype(&::glCopyTexSubImage2D))                               \
    X(glCreateProgram, PFNGLCREATEPROGRAMPROC)                                             \
    X(glCreateShader, PFNGLCREATESHADERPROC)                                               \
    X(glCullFace, decltype(&::glCullFace))                                                 \
    X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC)                                             \
    X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                                   \
    X(glDeleteProgram, PFNGLDELETEPROGRAMPROC)                                             \
    X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)                                 \
    X(glDeleteShader, PFNGLDELETESHADERPROC)                                               \
    X(glDeleteTextures, decltype(&::glDeleteTextures))                                     \
    X(glDepthFunc, decltype(&::glDepthFunc))                                               \
    X(glDepthMask, decltype(&::glDepthMask))                                               \
    X(glDisable, decltype(&::glDisable))                                                   \
    X(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC)                       \
    X(glDrawArrays, decltype(&::glDrawArrays))                                             \
    X(glDrawElements, decltype(&::glDrawElements))                                         \
    X(glIsEnabled, decltype(&::glIsEnabled))                                               \
    X(glEnable, decltype(&::glEnable))                                                     \
    X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)                         \
    X(glFinish, decltype(&::glFinish))                                                     \
    X(glFlush, decltype(&::glFlush))                                                       \
    X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)                         \
    X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)                               \
    X(glFrontFace, decltype(&::glFrontFace))                                               \
    X(glGenBuffers, PFNGLGENBUFFERSPROC)                                                   \
    X(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC)                                           \
    X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                                         \
    X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                                       \
    X(glGenTextures, decltype(&::glGenTextures))                                           \
    X(glGetActiveAttrib, PFNGLGETACTIVEATTRIBPROC)                                         \
    X(glGetActiveUniform, PFNGLGETACTIVEUNIFORMPROC)                                       \
    X(glGetAttribLocation, PFNGLGETATTRIBLOCATIONPROC)                                     \
    X(glGetError, decltype(&::glGetError))                                                 \
    X(glGetFramebufferAttachmentParameteriv, PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC) \
    X(glGetIntegerv, decltype(&::glGetIntegerv))                                           \
    X(glGetProgramiv, PFNGLGETPROGRAMIVPROC)                                               \
    X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                                     \
    X(glValidateProgram, PFNGLVALIDATEPROGRAMPROC)                                         \
    X(glGetShaderiv, PFNGLGETSHADERIVPROC)                                                 \
    X(glGetShaderSource, PFNGLGETSHADERSOURCEPROC)                                         \
    X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                                       \
    X(glGetShaderPrecisionFormat, PFNGLGETSHADERPRECISIONFORMATPROC)                       \
    X(glGetString, decltype(&::glGetString))                                               \
    X(glGetTexParameteriv, decltype(&::glGetTexParameteriv))                               \
    X(glGetUniformiv, PFNGLGETUNIFORMIVPROC)                                               \
    X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                                   \
    X(glGetVertexAttribiv, PFNGLGETVERTEXATTRIBIVPROC)                                     \
    X(glLinkProgram, PFNGLLINKPROGRAMPROC)                                                 \
    X(glPixelStorei, decltype(&::glPixelStorei))                                           \
    X(glPolygonOffset, decltype(&::glPolygonOffset))                                       \
    X(glReadPixels, decltype(&::glReadPixels))                                             \
    X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)                                 \
    X(glScissor, decltype(&::glScissor))                                                   \
    X(glShaderSource, PFNGLSHADERSOURCEPROC)                                               \
    X(glStencilFuncSeparate, PFNGLSTENCILFUNCSEPARATEPROC)                                 \
    X(glStencilMask, decltype(&::glStencilMask))                                           \
    X(glStencilOpSeparate, PFNGLSTENCILOPSEPARATEPROC)                                     \
    X(glTexImage2D, decltype(&::glTexImage2D))                                             \
    X(glTexParameterf, decltype(&::glTexParameterf))                                       \
    X(glTexParameteri, decltype(&::glTexParameteri))                                       \
    X(glTexParameteriv, decltype(&::glTexParameteriv))                                     \
    X(glTexSubImage2D, decltype(&::glTexSubImage2D))                                       \
    X(glUniform1fv, PFNGLUNIFORM1FVPROC)                                                   \
    X(glUniform1i, PFNGLUNIFORM1IPROC)                                                     \
    X(glUniform1iv, PFNGLUNIFORM1IVPROC)                                                   \
    X(glUniform2fv, PFNGLUNIFORM2FVPROC)                                                   \
    X(glUniform2iv, PFNGLUNIFORM2IVPROC)                                                   \
    X(glUniform3fv, PFNGLUNIFORM3FVPROC)                                                   \
    X(glUniform3iv, PFNGLUNIFORM3IVPROC)                                                   \
    X(glUniform4fv, PFNGLUNIFORM4FVPROC)                                                   \
    X(glUniform4iv, PFNGLUNIFORM4IVPROC)                                                   \
    X(glUniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC)                                       \
    X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                                       \
    X(glUseProgram, PFNGLUSEPROGRAMPROC)                                                   \
    X(glVertexAttrib4f, PFNGLVERTEXATTRIB4FPROC)                                           \
    X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                                 \
    X(glViewport, decltype(&::glViewport))                                                 \
    X(glGenQueries, PFNGLGENQUERIESPROC)                                                   \
    X(glDeleteQueries, PFNGLDELETEQUERIESPROC)                                             \
    X(glBeginQuery, PFNGLBEGINQUERYPROC)                                                   \
    X(glEndQuery, PFNGLENDQUERYPROC)                                                       \
    X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC)                                         \
    X(glIsVertexArray, PFNGLISVERTEXARRAYPROC)                                             \
    X(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                                   \
    X(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                                         \
    X(glBeginTransformFeedback, PFNGLBEGINTRANSFORMFEEDBACKPROC)                           \
    X(glEndTransformFeedback, PFNGLENDTRANSFORMFEEDBACKPROC)                               \
    X(glTransformFeedbackVaryings, PFNGLTRANSFORMFEEDBACKVARYINGSPROC)                     \
    X(glBindTransformFeedback, PFNGLBINDTRANSFORMFEEDBACKPROC)                             \
    X(glDeleteTransformFeedbacks, PFNGLDELETETRANSFORMFEEDBACKSPROC)                       \
    X(glGenTransformFeedbacks, PFNGLGENTRANSFORMFEEDBACKSPROC)                             \
    X(glTexImage3D, PFNGLTEXIMAGE3DPROC)                                                   \
    X(glTexSubImage3D, PFNGLTEXSUBIMAGE3DPROC)                                             \
    X(glCompressedTexImage3D, PFNGLCOMPRESSEDTEXIMAGE3DPROC)                               \
    X(glCompressedTexSubImage3D, PFNGLCOMPRESSEDTEXSUBIMAGE3DPROC)                         \
    X(glTexStorage2D, PFNGLTEXSTORAGE2DPROC)                                               \
    X(glTexStorage3D, PFNGLTEXSTORAGE3DPROC)                                               \
    X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                                         \
    X(glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC)           \
    X(glGetStringi, PFNGLGETSTRINGIPROC)                                                   \
    X(glGetIntegeri_v, PFNGLGETINTEGERI_VPROC)                                             \
    X(glMapBufferRange, PFNGLMAPBUFFERRANGEPROC)                                           \
    X(glUnmapBuffer, PFNGLUNMAPBUFFERPROC)                                                 \
    X(glFlushMappedBufferRange, PFNGLFLUSHMAPPEDBUFFERRANGEPROC)                           \
    X(glInvalidateFramebuffer, PFNGLINVALIDATEFRAMEBUFFERPROC)                             \
    X(glDrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC)                                 \
    X(glDrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC)                             \
    X(glCopyBufferSubData, PFNGLCOPYBUFFERSUBDATAPROC)                                     \
    X(glDrawBuffers, PFNGLDRAWBUFFERSPROC)                                                 \
    X(glReadBuffer, decltype(&::glReadBuffer))                                             \
    X(glFramebufferTextureLayer, PFNGLFRAMEBUFFERTEXTURELAYERPROC)                         \
    X(glFramebufferTexture, PFNGLFRAMEBUFFERTEXTUREPROC)                                   \
    X(glBindBufferBase, PFNGLBINDBUFFERBASEPROC)                                           \
    X(glGetActiveUniformsiv, PFNGLGETACTIVEUNIFORMSIVPROC)                                 \
    X(glGetUniformBlockIndex, PFNGLGETUNIFORMBLOCKINDEXPROC)                               \
    X(glGetActiveUniformBlockiv, PFNGLGETACTIVEUNIFORMBLOCKIVPROC)                         \
    X(glGetActiveUniformBlockName, PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC)                     \
    X(glUniformBlockBinding, PFNGLUNIFORMBLOCKBINDINGPROC)                                 \
    X(glVertexAttribIPointer, PFNGLVERTEXATTRIBIPOINTERPROC)                               \
    X(glGetProgramBinary, PFNGLGETPROGRAMBINARYPROC)                                       \
    X(glProgramBinary, PFNGLPROGRAMBINARYPROC)                                             \
    X(glProgramParameteri, PFNGLPROGRAMPARAMETERIPROC)                                     \
    X(glGenSamplers, PFNGLGENSAMPLERSPROC)                                                 \
    X(glDeleteSamplers, PFNGLDELETESAMPLERSPROC)                                           \
    X(glBindSampler, PFNGLBINDSAMPLERPROC)                                                 \
    X(glSamplerParameteri, PFNGLSAMPLERPARAMETERIPROC)                                     \
    X(glGetInternalformativ, PFNGLGETINTERNALFORMATIVPROC)                                 \
    X(glFenceSync, PFNGLFENCESYNCPROC)                                                     \
    X(glClientWaitSync, PFNGLCLIENTWAITSYNCPROC)                                           \
    X(glDeleteSync, PFNGLDELETESYNCPROC)                                                   \
    X(glProgramUniform1fv, PFNGLPROGRAMUNIFORM1FVPROC)                                     \
    X(glProgramUniform1iv, PFNGLPROGRAMUNIFORM1IVPROC)                                     \
    X(glProgramUniform2fv, PFNGLPROGRAMUNIFORM2FVPROC)                                     \
    X(glProgramUniform2iv, PFNGLPROGRAMUNIFORM2IVPROC)                                     \
    X(glProgramUniform3fv, PFNGLPROGRAMUNIFORM3FVPROC)                                     \
    X(glProgramUniform3iv, PFNGLPROGRAMUNIFORM3IVPROC)                                     \
    X(glProgramUniform4fv, PFNGLPROGRAMUNIFORM4FVPROC)                                     \
    X(glProgramUniform4iv, PFNGLPROGRAMUNIFORM4IVPROC)                                     \
    X(glProgramUniformMatrix2fv, PFNGLPROGRAMUNIFORMMATRIX2FVPROC)                         \
    X(glProgramUniformMatrix3fv, PFNGLPROGRAMUNIFORMMATRIX3FVPROC)                         \
    X(glProgramUniformMatrix4fv, PFNGLPROGRAMUNIFORMMATRIX4FVPROC)                         \
    X(glProgramUniformMatrix2x3fv, PFNGLPROGRAMUNIFORMMATRIX2X3FVPROC)                     \
    X(glProgramUniformMatrix3x2fv, PFNGLPROGRAMUNIFORMMATRIX3X2FVPROC)                     \
    X(glProgramUniformMatrix2x4fv, PFNGLPROGRAMUNIFORMMATRIX2X4FVPROC)                     \
    X(glProgramUniformMatrix4x2fv, PFNGLPROGRAMUNIFORMMATRIX4X2FVPROC)                     \
    X(glProgramUniformMatrix3x4fv, PFNGLPROGRAMUNIFORMMATRIX3X4FVPROC)                     \
    X(glProgramUniformMatrix4x3fv, PFNGLPROGRAMUNIFORMMATRIX4X3FVPROC)                     \
    X(glProgramUniform1uiv, PFNGLPROGRAMUNIFORM1UIVPROC)                                   \
    X(glProgramUniform2uiv, PFNGLPROGRAMUNIFORM2UIVPROC)                                   \
    X(glProgramUniform3uiv, PFNGLPROGRAMUNIFORM3UIVPROC)                                   \
    X(glProgramUniform4uiv, PFNGLPROGRAMUNIFORM4UIVPROC)                                   \
    X(glBindImageTexture, PFNGLBINDIMAGETEXTUREPROC)                                       \
    X(glDispatchCompute, PFNGLDISPATCHCOMPUTEPROC)                                         \
    X(glDispatchComputeIndirect, PFNGLDISPATCHCOMPUTEINDIRECTPROC)                         \
    X(glGetProgramInterfaceiv, PFNGLGETPROGRAMINTERFACEIVPROC)                             \
    X(glGetProgramResourceName, PFNGLGETPROGRAMRESOURCENAMEPROC)                           \
    X(glGetProgramResourceiv, PFNGLGETPROGRAMRESOURCEIVPROC)                               \
    X(glDrawArraysIndirect, PFNGLDRAWARRAYSINDIRECTPROC)                                   \
    X(glDrawElementsIndirect, PFNGLDRAWELEMENTSINDIRECTPROC)                               \
    X(glMemoryBarrier, PFNGLMEMORYBARRIERPROC)                                             \
    X(glPatchParameteri, PFNGLPATCHPARAMETERIPROC)                                         \
    X(glCopyImageSubData, PFNGLCOPYIMAGESUBDATAPROC)                                       \
    X(glGetQueryObjectui64v, PFNGLGETQUERYOBJECTUI64VPROC)                                 \
    X(glDrawBuffer, decltype(&::glDrawBuffer))                                             \
    X(glPolygonMode, decltype(&::glPolygonMode))                                           \
    X(glClearDepth, decltype(&::glClearDepth))                                             \
    X(glDrawElementsBaseVertex, PFNGLDRAWELEMENTSBASEVERTEXPROC)                           \
    X(glDrawElementsInstancedBaseVertex, PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC)         \
    X(glBlendFuncSeparatei, PFNGLBLENDFUNCSEPARATEIPROC)                                   \
    X(glBlendEquationi, PFNGLBLENDEQUATIONIPROC)                                           \
    X(glBlendEquationSeparatei, PFNGLBLENDEQUATIONSEPARATEIPROC)                           \
    X(glColorMaski, PFNGLCOLORMASKIPROC)                                                   \
    X(glFramebufferTexture2DMultisample, PFNZANTHFRAMEBUFFERTEXTURE2DMULTISAMPLEPROC)      \
    X(glResolveMultisampleFramebuffer, PFNZANTHRESOLVEMULTISAMPLEFRAMEBUFFERPROC)          \
    X(glDebugMessageControl, PFNGLDEBUGMESSAGECONTROLPROC)                                 \
    X(glDebugMessageCallback, PFNGLDEBUGMESSAGECALLBACKPROC)                               \
    X(glDebugMessageInsert, PFNGLDEBUGMESSAGEINSERTPROC)                                   \
    X(glObjectLabel, PFNGLOBJECTLABELPROC)                                                 \
    X(glGetObjectLabel, PFNGLGETOBJECTLABELPROC)                                           \
    X(glPushDebugGroup, PFNGLPUSHDEBUGGROUPPROC)                                           \
    X(glPopDebugGroup, PFNGLPOPDEBUGGROUPPROC)                                             \
    X(glPushGroupMarker, PFNGLPUSHGROUPMARKEREXTPROC)                                      \
    X(glPopGroupMarker, PFNGLPOPGROUPMARKEREXTPROC)                                        \
    X(glLabelObject, PFNGLLABELOBJECTEXTPROC)                                              \
    X(glGetObjectLabelEXT, PFNGLGETOBJECTLABELEXTPROC)                                     \
    X(glMapBuffer, PFNGLMAPBUFFERPROC)                                                     \
    X(glTexPageCommitment, PFNGLTEXPAGECOMMITMENTARBPROC)                                  \
    X(glBlendBarrier, PFNGLBLENDBARRIERKHRPROC)                                           

enum GLEntryPointIndex
{
#define ZANTH_GL_ENTRY_INDEX(name, type) kGLEntry_##name,
    ZANTH_GL_ENTRY_POINTS(ZANTH_GL_ENTRY_INDEX)
#undef ZANTH_GL_ENTRY_INDEX
    kGLEntryPointCount,
    // The slots before this one are looked up unconditionally by their own names.
    kGLUnconditionalEntryPointCount = kGLEntry_glFramebufferTexture2DMultisample,
};

// One pointer per slot, all null until LoadGLEntryPoints fills them. A null slot is never guarded
// at the call: callers first check the capability that implies the function.
struct GLEntryPoints
{
#define ZANTH_GL_ENTRY_SLOT(name, type) type name;
    ZANTH_GL_ENTRY_POINTS(ZANTH_GL_ENTRY_SLOT)
#undef ZANTH_GL_ENTRY_SLOT
};

// The slot's GL name ("glActiveTexture"); null outside 0..kGLEntryPointCount-1.
const char* GetGLEntryPointName(int index);
// The slot of the table by index, as an untyped pointer (tests, the loader's own bookkeeping).
void* GetGLEntryPoint(const GLEntryPoints& table, int index);

// The lookup by name: glXGetProcAddress unless another one is installed (tests install a driver
// double). Installing null restores glXGetProcAddress.
typedef void* (*GLProcLookupFunction)(const char* name);
void SetGLProcLookup(GLProcLookupFunction lookup);
void* GetGLProcAddress(const char* name);

// Answers whether the driver has the named extension, for the context level the capabilities
// already hold (false for every name under the no-extensions switch).
typedef bool (*GLExtensionQueryFunction)(void* user, const char* extension);

// Fills the table: the unconditional names as the lookup answers them (null included), then the
// extension-suffixed names that stand in for missing core ones. Nothing is checked here.
void LoadGLEntryPoints(GLEntryPoints& table, int contextLevel, GLExtensionQueryFunction hasExtension,
                       void* user);
