#pragma once
// GLStateCache: the one object every GL call of the OpenGL device goes through. It owns the
// entry-point table and the translation tables, answers the extension queries, and keeps a shadow
// of GL's binding and enable state so that a bind or toggle GL already holds is skipped. The
// shadow is trusted only while the cache is valid; Invalidate forces GL into a known default state
// and validates it. Anything that changes GL state behind the cache (a plug-in) must be followed by
// Invalidate.
//
// Device thread with the device's GL context current; no locks. No binding or state operation
// allocates.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"
#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengles/Objects/GLHandles.h"
#include "Runtime/GfxDevice/opengles/Objects/GLRenderStateBlock.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTranslationTables.h"
#include "Runtime/Utilities/LabelledString.h"

#include <cstdint>

class GLContextDataMap;
struct GfxStencilState;

enum
{
    kGLBufferSlotCount = 6,
    kGLFramebufferSlotDraw = 0,
    kGLFramebufferSlotRead = 1,
};

struct GLBlitRect
{
    int x;
    int y;
    int width;
    int height;
};

// Where the device last checked for GL errors: its reports of the errors found later name it.
struct GLCallSite
{
    const char* label;
    const char* file;
    int line;
};

struct GLVertexAttributeCacheEntry
{
    uint32_t offset;
    uint32_t stride;
    uint32_t buffer;
    uint8_t format;
};

enum
{
    kGLVertexInputMemoStreams = 4,
};

// The last vertex-input call whose outcome depends on nothing but its arguments and the attribute
// shadow (GLVertexInput.cpp): its channel mask, layout bytes, streams and base vertex, and the
// shadow's write count and enabled attributes right after it. While the shadow is valid and
// unwritten since, the same call again would reach no GL call and change nothing.
struct GLVertexInputMemo
{
    uint32_t layout[8];
    uint32_t streams[2 * kGLVertexInputMemoStreams];
    uint32_t channelMask;
    int32_t baseVertex;
    int32_t streamCount;
    uint32_t attributeWrites;
    uint32_t enabledAttributes;
    bool valid;
};

class GLStateCache
{
public:
    GLStateCache();
    ~GLStateCache();
    GLStateCache(const GLStateCache&) = delete;
    GLStateCache& operator=(const GLStateCache&) = delete;

    // Entry points, null until loaded; callers check the implying capability before a call.
    GLEntryPoints gl = {};

    // Prepares the cache for the master context: owner, process-wide pointer, entry points,
    // capabilities, translation tables. The cache stays invalid until the first Invalidate. The
    // level may be lowered by detection.
    void Init(GraphicsCaps& caps, GLDeviceCaps& glCaps, int& contextLevel, const GLDetectionOptions& options);
    // Forces GL into the default state through every call, then trusts the shadow.
    void Invalidate(const GLContextDataMap& contexts);
    bool IsValid() const { return m_Valid; }
    // Frees the translation tables and clears the process-wide pointer when it is this cache.
    void Destroy();

    // The capabilities whose context level the extension queries read (set before the entry
    // points are loaded, so the loader's queries answer for the asked level).
    void SetDeviceCaps(GLDeviceCaps* caps) { m_Caps = caps; }
    GLDeviceCaps* GetDeviceCaps() const { return m_Caps; }
    void SetGraphicsCaps(const GraphicsCaps* caps) { m_GraphicsCaps = caps; }
    // The "no-extensions" switch: every extension query answers false.
    void SetExtensionsDisabled(bool disabled) { m_ExtensionsDisabled = disabled; }
    const GLTranslationTables& GetTranslationTables() const { return *m_Tables; }
    GLTranslationTables& GetTranslationTables() { return *m_Tables; }
    // The device's matrix dirty bits, set (world, view, projection: 0x7) after an index-buffer bind
    // that reached GL, with kGLDirtyVertexInput.
    void SetMatrixDirtyFlags(uint32_t* flags) { m_MatrixDirtyFlags = flags; }
    const uint32_t* GetMatrixDirtyFlags() const { return m_MatrixDirtyFlags; }

    // Loads the table for the level (the lookup of GetGLProcAddress, the fallbacks by extension).
    void LoadEntryPoints(int contextLevel);

    // Whether the driver lists the extension: on OpenGL ES 2.0 as an entry of the space-separated
    // GL_EXTENSIONS text, on other levels as one of the indexed extension names. The list is asked
    // of the driver once (GL_NUM_EXTENSIONS and each name, or the one text) and kept until the entry
    // points are loaded again or ForgetExtensions.
    bool HasExtension(const char* name) const;
    // The driver's extension list as one text: the GL_EXTENSIONS string on OpenGL ES 2.0; elsewhere
    // " " before each indexed name. Empty when the driver lists none. The kept list, as above.
    LabelledString GetExtensionString() const;
    // The next query asks the driver for its list again.
    void ForgetExtensions();
    // One glGetIntegerv; 0 when GL writes nothing.
    int GetInteger(GLenum name) const;
    // glGetString(GL_VENDOR + which): 0 vendor, 1 renderer, 2 version, 3 extensions; empty for null.
    LabelledString GetString(int which) const;
    // Red, green, blue, alpha, depth and stencil bits; samples and sample buffers with multisampled
    // framebuffers; coverage samples and buffers with coverage sampling. Zero where not asked.
    void GetFramebufferBits(int bits[10]) const;
    // 0 flush, 1 finish, anything else nothing.
    void Submit(int kind);
    // A software rasteriser starts on the work it is given only at a submit, and until then the
    // thread that draws only prepares it. A frame of heavy geometry submitted in parts is rasterised
    // part by part while the next part is still being sent: over a quarter less time a frame for
    // 10,000 batched cubes on llvmpipe. A hardware driver takes a submit of this size in its stride.
    static constexpr uint32_t kSubmitAfterDrawnElements = 65536;
    // A swap submits what was drawn before it: the count starts again.
    void NoteSwap() { m_RoomBeforeSubmit = kSubmitAfterDrawnElements; }

    void SetActiveTextureUnit(int unit);
    // Only the name is compared: the same name of another dimension on the active unit is skipped.
    void BindTexture(uint32_t name, int dimension);
    void BindSampler(int unit, uint32_t sampler);

    // GL textures (GLTextures.cpp). The operations that need the texture bound bind it on the active
    // unit and bind the unit's previous texture again afterwards; the active unit never changes.
    uint32_t GenTexture();
    // Storage for the format row; block formats with a minimum size drop the levels below it.
    // Returns the level count the texture uses. Immutable storage that exists already is kept.
    int CreateTextureStorage(uint32_t name, int dimension, GLFormatIndex format, int mipCount, int width, int height,
                             int depth);
    uint32_t GenTextureWithStorage(int dimension, GLFormatIndex format, int mipCount, int width, int height, int depth);
    // One level of one face (cubes) or slice (arrays); an image above INT32_MAX bytes is refused.
    void UploadTextureLevel(uint32_t name, int dimension, int slice, GLFormatIndex format, int level, int width,
                            int height, int depth, int64_t imageSize, const void* data);
    void UploadTextureRegion(uint32_t name, int dimension, GLFormatIndex format, int level, int x, int y, int z,
                             int width, int height, int depth, int64_t imageSize, const void* data);
    // glCopyImageSubData per slice and level; nothing without image copies.
    void CopyTextureRegion(uint32_t sourceName, int sourceDimension, int sourceSlice, int sourceLevel, int sourceX,
                           int sourceY, int sourceZ, uint32_t destinationName, int destinationDimension,
                           int destinationSlice, int destinationLevel, int destinationX, int destinationY,
                           int destinationZ, int sliceCount, int levelCount, int width, int height, int depth);
    void GenerateMipmaps(uint32_t name, int dimension);
    // On the texture bound to the active unit. Compare 0 on (less-or-equal), 1 off, other values
    // leave the comparison as it is.
    void SetTextureParameters(int dimension, int filter, int wrap, int anisotropy, float mipBias, bool hasMipMaps,
                              int compareMode, int sRGBDecode);
    void SetTextureSwizzle(int dimension, int swizzleRow);
    uint32_t CreateSampler(int filter, int wrap, int anisotropy);
    void DeleteSampler(uint32_t& name);
    // Binds 0 on every unit that holds the name, deletes it and leaves -1; 0 and -1 do nothing.
    void DeleteTexture(uint32_t& name);
    uint32_t CreateRenderbuffer(int samples, GLFormatIndex format, int width, int height);
    void DeleteRenderbuffer(uint32_t& name);
    // Sparse 2D storage on the bound texture: the driver's page size of the format comes back as the
    // tile size, the level count of the sparse levels as the first non-sparse level, and a mip tail is
    // committed at once. False (nothing allocated) for sizes that are not tile multiples, with the
    // error, and where the driver has no sparse textures.
    bool CreateSparseTextureStorage(uint32_t name, int dimension, GLFormatIndex format, int mipCount, int width,
                                    int height, int& tileWidth, int& tileHeight, int& firstNonSparseLevel);
    // Commits (or releases) the pages of a region of the bound texture.
    void CommitSparsePages(int dimension, int level, int x, int y, int z, int width, int height, int depth,
                           bool commit);

    // The buffer-target index is replaced by the capabilities' update target unless on Mali.
    void BindBuffer(uint32_t name, int bufferTarget);
    // Inline: every indexed draw binds its index buffer, nearly always the one bound already.
    void BindElementArrayBuffer(uint32_t name)
    {
        if (IsElementArrayBufferBound(name))
            return;
        BindBufferSlot(0, GL_ELEMENT_ARRAY_BUFFER, name);
    }
    bool IsElementArrayBufferBound(uint32_t name) const { return m_Valid && m_Buffers[0] == name; }
    // The element-array name the shadow holds, valid or not. An invalidation leaves it unknown (no
    // name), and until the first one it holds only what this cache bound: a caller that bound the
    // name itself finds it there while nothing bound another.
    uint32_t GetElementArrayBufferShadow() const { return m_Buffers[0]; }
    void BindArrayBuffer(uint32_t name);
    void BindCopyReadBuffer(uint32_t name);
    void BindDispatchIndirectBuffer(uint32_t name);
    void BindDrawIndirectBuffer(uint32_t name);
    void BindUniformBufferBase(int index, uint32_t name);
    void BindTransformFeedbackBufferBase(int index, uint32_t name);
    void BindShaderStorageBufferBase(int index, uint32_t name);
    void BindAtomicCounterBufferBase(int index, uint32_t name);

    // GL buffer objects (GLBuffers.cpp). Outside Mali every buffer is created and written through
    // the capabilities' update target, so an upload never disturbs the element-array binding of the
    // bound vertex array. Sizes and offsets are bytes; GL takes them as pointer-sized integers.
    uint32_t CreateBuffer(int bufferTarget, int64_t size, const void* data, uint32_t usageHint);
    // Re-specifies the store of the same name.
    uint32_t SetBufferData(uint32_t name, int bufferTarget, int64_t size, const void* data, uint32_t usageHint);
    void SetBufferSubData(uint32_t name, int bufferTarget, int64_t offset, int64_t size, const void* data);
    void* MapBufferRange(uint32_t name, int bufferTarget, int64_t offset, int64_t length, uint32_t access);
    void UnmapBuffer(uint32_t name, int bufferTarget);
    void FlushMappedBufferRange(uint32_t name, int bufferTarget, int64_t offset, int64_t length);
    // Needs copy buffers.
    void CopyBufferSubData(uint32_t readName, uint32_t writeName, int64_t readOffset, int64_t writeOffset, int64_t size);
    // Zero-fills through a write mapping; nothing is written when GL maps nothing.
    void ClearBuffer(uint32_t name, int bufferTarget, int64_t offset, int64_t length);
    // Unbinds the name from every cached binding that holds it, deletes it and leaves -1; 0 and -1
    // do nothing.
    void DeleteBuffer(uint32_t& name);

    GLVertexArrayHandle CreateVertexArray();
    void DeleteVertexArray(GLVertexArrayHandle& handle);
    void BindVertexArray(GLVertexArrayHandle handle);
    bool IsVertexArray(GLVertexArrayHandle handle);

    // Vertex attributes of the bound vertex array (GLVertexInput.cpp): kind 0 float, 1 normalised,
    // 2 integer; format is the vertex channel format. An attribute equal to its cache entry only
    // has its array enabled; a disabled attribute keeps its entry.
    void SetVertexAttribute(int index, uint32_t buffer, int kind, int components, int format, uint32_t stride,
                            uintptr_t offset);
    void DisableVertexAttribute(int index);
    uint32_t GetEnabledVertexAttributes() const { return m_EnabledAttributes; }
    // Counts every attribute entry written and every array enabled or disabled, Invalidate's
    // disabling of them all among them; each raises kGLDirtyVertexInput in the device's word.
    uint32_t GetVertexAttributeWrites() const { return m_AttributeWrites; }
    GLVertexInputMemo& GetVertexInputMemo() { return m_VertexInputMemo; }

    void Enable(int capability);
    void Disable(int capability);
    // 0 off, 1 front, 2 back.
    void SetCullMode(int mode);
    void SetPatchVertices(int count);
    int GetPatchVertices() const { return m_PatchVertices; }
    // Skipped when the same description and reference were applied last, valid or not.
    void SetStencilState(const GfxStencilState* description, int reference);

    // Framebuffer objects and their two slots (0 draw, 1 read).
    GLFramebufferHandle GenFramebuffer();
    void BindFramebuffer(int slot, GLFramebufferHandle handle);
    void DeleteFramebuffer(GLFramebufferHandle& handle, GLFramebufferHandle replacement);
    GLFramebufferHandle GetFramebufferBinding(int slot) const { return m_Framebuffers[slot]; }
    bool CheckFramebufferComplete(GLFramebufferHandle handle);
    // Blits between framebuffers; the mask is a blit-mask index (0 colour, 1 depth, 2 stencil, 3
    // colour and depth), the read-buffer index 1 leaves the read buffer as it is. A scaled blit of
    // a multisampled source resolves into the intermediate first on devices that cannot resolve
    // and scale in one blit. Both bindings and the read buffer are restored.
    void BlitFramebuffer(GLFramebufferHandle source, int readBufferIndex, GLFramebufferHandle destination,
                         GLFramebufferHandle intermediate, const GLBlitRect& sourceRect, const GLBlitRect& destinationRect,
                         int blitMask);
    // Draws of the bound geometry; a current tessellated program draws patches whatever the
    // topology. Indices are 16-bit; the base vertex is dropped where the device has no base-vertex
    // draws. Once kSubmitAfterDrawnElements vertices or indices (times instances) have been drawn
    // since the last submit, the draw submits (glFlush).
    // Inline (below the class): every draw runs them.
    void DrawArrays(int topology, int firstVertex, int vertexCount, int instanceCount);
    void DrawElements(int topology, uintptr_t indexByteOffset, int indexCount, int baseVertex, int instanceCount);
    // The same draws in two steps, so that a caller can make the GL call last: the count first
    // (false, nothing counted, when the draw reaches the submit count: it is then left to the
    // calls above), with the instances a draw of the count makes (1 without instancing); then the
    // GL call alone.
    bool CountBelowSubmit(int elementCount, int instances);
    // The same for one instance (a count that is negative as an int reaches the submit count here,
    // and is left to the calls above).
    bool CountOneBelowSubmit(uint32_t elementCount)
    {
        // The room left stays above 0, so that what is taken from it never wraps.
        const uint32_t room = m_RoomBeforeSubmit;
        if (elementCount >= room)
            return false;
        m_RoomBeforeSubmit = room - elementCount;
        return true;
    }
    int DrawnInstances(int instanceCount) const
    {
        return instanceCount > 1 && m_GraphicsCaps->hasInstancing ? instanceCount : 1;
    }
    void IssueDrawArrays(int topology, int firstVertex, int vertexCount, int instances);
    void IssueDrawElements(int topology, uintptr_t indexByteOffset, int indexCount, int baseVertex, int instances);
    // One instance from base vertex 0 in the topology's own mode, for a caller that knows no
    // tessellated program is current (its word holds no kGLDirtyTessellatedProgram since one was).
    void IssueTopologyDrawElements(int topology, uintptr_t indexByteOffset, int indexCount)
    {
        gl.glDrawElements(GLTranslationTables::GetPrimitiveType(topology), indexCount, GL_UNSIGNED_SHORT,
                          reinterpret_cast<const void*>(indexByteOffset));
    }
    // Copies the (0, 0, width, height) rectangle of the source onto the same rectangle of the
    // destination in one nearest blit, restoring both bindings (and the read buffer unless the
    // index is 1). Nothing on devices without framebuffer blits.
    void CopyFramebuffer(GLFramebufferHandle source, int readBufferIndex, GLFramebufferHandle destination, int width,
                         int height, int blitMask);
    // Draws what the transform feedback captured: the capture primitive is the topology's, the
    // draw's patches when a tessellated program is current.
    void DrawTransformFeedback(int topology, int vertexCount);
    // Indirect draws read their arguments from the buffer (bound to the draw-indirect target
    // through the cache) at the byte offset; they always draw the topology's primitive.
    void DrawArraysIndirect(int topology, uint32_t buffer, uintptr_t byteOffset);
    void DrawElementsIndirect(int topology, uint32_t buffer, uintptr_t byteOffset);
    void DispatchCompute(uint32_t x, uint32_t y, uint32_t z);
    void DispatchComputeIndirect(uint32_t buffer, uintptr_t byteOffset);
    // Object labels for debuggers where the device has them: the debug-output call with debug
    // output on, else the EXT one. The kind is a label-identifier index of the tables.
    void SetObjectLabel(int objectKind, uint32_t name, int length, const char* label);
    void GetObjectLabel(int objectKind, uint32_t name, int bufferSize, int* length, char* label);
    // A notification in the driver's debug output; only where debug output is on.
    void InsertDebugMessage(const char* text);
    void SetCallSite(const char* label, const char* file, int line) { m_CallSite = GLCallSite{label, file, line}; }
    const GLCallSite& GetCallSite() const { return m_CallSite; }
    // Desktop levels take one buffer through glDrawBuffer.
    void SetDrawBuffers(int count, const GLenum* buffers);
    // The program operations set these; the draws read the tessellation flag, and a tessellated
    // program raises its bit in the device's word.
    void SetCurrentProgram(uint32_t program, bool hasTessellation)
    {
        m_Program = program;
        m_ProgramHasTessellation = hasTessellation ? 1 : 0;
        if (hasTessellation && m_MatrixDirtyFlags != nullptr)
            *m_MatrixDirtyFlags |= kGLDirtyTessellatedProgram;
    }
    // Shaders and programs (GLStateCachePrograms.cpp). Stages are 0 vertex, 1 hull, 2 domain, 3 geometry,
    // 4 fragment, 5 compute. Failed checks report, delete the object and leave its name at -1;
    // deleting 0 or -1 does nothing.
    uint32_t CompileShader(int stage, const char* source);
    bool CheckShaderCompiled(uint32_t& shader);
    void DeleteShader(uint32_t& shader);
    uint32_t CreateProgram();
    // Attaches each non-zero shader in exactly this order.
    uint32_t CreateProgramWithShaders(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry,
                                      uint32_t fragment);
    // Attaches and links (compute programs).
    uint32_t CreateProgramFromShader(uint32_t shader);
    void LinkProgram(uint32_t program);
    bool CheckProgramLinked(uint32_t& program);
    // Skipped while valid when the program is already current.
    void UseProgram(uint32_t program, bool hasTessellation);
    // Deleting the current program makes 0 current first, so that a recycled name is bound again.
    void DeleteProgram(uint32_t& program);
    uint32_t GetCurrentProgram() const { return m_Program; }
    bool CurrentProgramHasTessellation() const { return m_ProgramHasTessellation != 0; }

    // Mask of GL clear bits; with alpha only, only the alpha channel is written. While the cache is
    // valid a clear colour, depth or stencil value equal to the one last sent is not sent again.
    void Clear(GLbitfield mask, const float color[4], bool alphaOnly, float depth, int stencil);

    // Shadow inspection (tests and the device's state dumps).
    int GetActiveTextureUnit() const { return m_ActiveUnit; }
    uint32_t GetBoundTexture(int unit) const { return m_Textures[unit]; }
    int GetBoundTextureDimension(int unit) const { return m_TextureDimensions[unit]; }
    uint32_t GetBoundSampler(int unit) const { return m_Samplers[unit]; }
    uint32_t GetBufferBinding(int bufferTarget) const { return m_Buffers[bufferTarget]; }
    uint32_t GetUniformBufferBinding(int index) const { return m_UniformBuffers[index]; }
    GLVertexArrayHandle GetBoundVertexArray() const { return m_VertexArray; }
    uint32_t GetEnableBits() const { return m_EnableBits; }
    uintptr_t GetOwningContext() const { return m_OwningContext; }

private:
    int ContextLevel() const;
    // Reads the driver's list in the form the context level uses unless it is kept already; false,
    // keeping nothing, while the entry points that read it are missing.
    bool KeepExtensionList() const;
    // The GL name of a handle: 0 stays 0, another context's object becomes kGLInvalidName.
    uint32_t NameForGL(uint32_t name, uintptr_t context) const;
    // Adds a draw's elements to the count since the last submit, and submits once it is full.
    void CountDrawnElements(int elementCount, int instances);
    void BindBufferSlot(int slot, GLenum target, uint32_t name);
    void CountVertexAttributeWrite()
    {
        ++m_AttributeWrites;
        if (m_MatrixDirtyFlags != nullptr)
            *m_MatrixDirtyFlags |= kGLDirtyVertexInput;
    }
    void BindIndexedBuffer(uint32_t* slots, GLenum target, int index, uint32_t name);
    void ResetIndexedBuffers(uint32_t* slots, GLenum target, int count);

    // Member order follows the shadow's layout; the table above comes first.
    GLTranslationTables* m_Tables;
    uint32_t m_Program = 0;
    uint32_t m_ProgramHasTessellation = 0;
    GLFramebufferHandle m_Framebuffers[2];
    uint32_t m_Buffers[kGLBufferSlotCount] = {};
    uint32_t m_UniformBuffers[kGLMaxUniformBufferBindings] = {};
    uint32_t m_TransformFeedbackBuffers[kGLMaxTransformFeedbackBuffers] = {};
    uint32_t m_StorageBuffers[kGLMaxShaderStorageBufferBindings] = {};
    uint32_t m_AtomicCounterBuffers[kGLMaxAtomicCounterBufferBindings] = {};
    GLVertexArrayHandle m_VertexArray;
    GLVertexAttributeCacheEntry m_Attributes[kGLMaxVertexAttributes] = {};
    GLVertexArrayHandle m_DefaultVertexArray;
    uint32_t m_EnabledAttributes = 0;
    uint32_t m_AttributeWrites = 0;
    GLVertexInputMemo m_VertexInputMemo = {};
    int m_CullMode = 0;
    int m_PatchVertices = 0;
    const GfxStencilState* m_Stencil = nullptr;
    int m_StencilReference = 0;
    bool m_StencilApplied = false;
    uint32_t m_EnableBits = 0;
    int m_ActiveUnit = 0;
    uint32_t m_Textures[kGLMaxTextureUnits] = {};
    int m_TextureDimensions[kGLMaxTextureUnits];
    uint32_t m_Samplers[kGLMaxTextureUnits] = {};
    uintptr_t m_OwningContext = kGLNoContext;
    bool m_Valid = false;
    // The clear values last sent, each known from its send until the next Invalidate.
    enum : uint32_t
    {
        kClearColorKnown = 1,
        kClearDepthKnown = 2,
        kClearStencilKnown = 4,
    };
    float m_ClearColor[4] = {};
    float m_ClearDepth = 0.0f;
    int m_ClearStencil = 0;
    uint32_t m_ClearValuesKnown = 0;
    GLCallSite m_CallSite = {nullptr, nullptr, 0};
    // What may still be drawn (vertices and indices) before the next submit: a draw that reaches it
    // submits.
    uint32_t m_RoomBeforeSubmit = kSubmitAfterDrawnElements;

    // The driver's extension list as GetExtensionString gives it, and which form it was read in.
    enum
    {
        kExtensionListNone = -1,
        kExtensionListString = 0,
        kExtensionListIndexed = 1,
    };
    mutable LabelledString m_ExtensionList;
    mutable int m_ExtensionListForm = kExtensionListNone;

    GLDeviceCaps* m_Caps = nullptr;
    const GraphicsCaps* m_GraphicsCaps = nullptr;
    uint32_t* m_MatrixDirtyFlags = nullptr;
    bool m_ExtensionsDisabled = false;
};

// Inline: every draw of the device ends here.
inline void GLStateCache::CountDrawnElements(int elementCount, int instances)
{
    if (!CountBelowSubmit(elementCount, instances))
        Submit(0);
}

inline bool GLStateCache::CountBelowSubmit(int elementCount, int instances)
{
    if (elementCount <= 0)
        return true;
    const uint64_t drawn = static_cast<uint64_t>(elementCount) * static_cast<uint64_t>(instances);
    if (drawn >= m_RoomBeforeSubmit)
        return false;
    m_RoomBeforeSubmit -= static_cast<uint32_t>(drawn);
    return true;
}

inline void GLStateCache::IssueDrawArrays(int topology, int firstVertex, int vertexCount, int instances)
{
    const GLenum mode = m_ProgramHasTessellation != 0 ? GL_PATCHES : GLTranslationTables::GetPrimitiveType(topology);
    if (instances > 1)
        gl.glDrawArraysInstanced(mode, firstVertex, vertexCount, instances);
    else
        gl.glDrawArrays(mode, firstVertex, vertexCount);
}

inline void GLStateCache::IssueDrawElements(int topology, uintptr_t indexByteOffset, int indexCount, int baseVertex,
                                            int instances)
{
    const GLenum mode = m_ProgramHasTessellation != 0 ? GL_PATCHES : GLTranslationTables::GetPrimitiveType(topology);
    const void* indices = reinterpret_cast<const void*>(indexByteOffset);
    if (baseVertex != 0 && m_Caps->hasBaseVertex)
    {
        if (instances > 1)
            gl.glDrawElementsInstancedBaseVertex(mode, indexCount, GL_UNSIGNED_SHORT, indices, instances, baseVertex);
        else
            gl.glDrawElementsBaseVertex(mode, indexCount, GL_UNSIGNED_SHORT, indices, baseVertex);
    }
    else if (instances > 1)
        gl.glDrawElementsInstanced(mode, indexCount, GL_UNSIGNED_SHORT, indices, instances);
    else
        gl.glDrawElements(mode, indexCount, GL_UNSIGNED_SHORT, indices);
}

inline void GLStateCache::DrawArrays(int topology, int firstVertex, int vertexCount, int instanceCount)
{
    const int instances = DrawnInstances(instanceCount);
    IssueDrawArrays(topology, firstVertex, vertexCount, instances);
    CountDrawnElements(vertexCount, instances);
}

inline void GLStateCache::DrawElements(int topology, uintptr_t indexByteOffset, int indexCount, int baseVertex,
                                       int instanceCount)
{
    const int instances = DrawnInstances(instanceCount);
    IssueDrawElements(topology, indexByteOffset, indexCount, baseVertex, instances);
    CountDrawnElements(indexCount, instances);
}

// The cache the last Init published; null before and after Destroy.
GLStateCache* GetGLStateCache();
