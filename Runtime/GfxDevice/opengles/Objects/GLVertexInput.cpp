#include "Runtime/GfxDevice/opengles/Objects/GLVertexInput.h"

#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstring>

namespace
{
constexpr const char kTooManyAttributesFormat[] =
    "OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n";
constexpr int kChannelNormal = 1;
constexpr int kChannelTangent = 7;
constexpr int kChannelFormatCount = 5;
constexpr int kFormatUNorm8 = 2;
constexpr int kFormatUInt32 = 4;
constexpr int64_t kMaxAttributeOffset = INT32_MAX;

int AttributeCount(const GLStateCache& cache)
{
    const int count = cache.GetDeviceCaps()->maxVertexAttributes;
    return count < kGLMaxVertexAttributes ? count : kGLMaxVertexAttributes;
}
} // namespace

void GetVertexAttributeSetup(int channelFormat, int dimension, int& kind, int& components)
{
    components = dimension;
    kind = 0;
    if (channelFormat == kFormatUNorm8)
    {
        // Colours always take four normalised bytes, whatever the stored dimension.
        kind = 1;
        components = 4;
    }
    else if (channelFormat == kFormatUInt32)
        kind = 2;
}

void BindVertexInputChannels(GLStateCache& cache, uint32_t channelMask, const VertexChannelLayout* layout,
                             const GLVertexStream* streams, int baseVertex, int streamCount, uint32_t vertexCount,
                             GLDefaultVertexBufferFunction defaultBuffers, void* user)
{
    GLVertexInputMemo& memo = cache.GetVertexInputMemo();
    // Calls that read the default buffers or warn are never repeated from the memo: their outcome
    // depends on more than the arguments.
    bool memorable = streamCount >= 0 && streamCount <= kGLVertexInputMemoStreams;
    const int attributeCount = AttributeCount(cache);
    uint32_t bound = 0;
    int attribute = 0;
    for (int channel = 0; channel < kGLVertexChannelCount; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        const VertexChannelLayout& info = layout[channel];
        // Every channel of the mask takes an index, bound or not: the program was linked that way.
        const int index = attribute++;
        // Layouts come from data files: formats and dimensions GL cannot take leave the channel
        // without an array.
        if (info.dimension == 0 || info.dimension > 4 || info.format >= kChannelFormatCount)
            continue;

        GLVertexStream stream = {0, 0};
        const int streamIndex = info.stream;
        if (streamIndex > streamCount)
            continue;
        if (streamIndex == streamCount)
        {
            memorable = false;
            if (vertexCount == 0 || defaultBuffers == nullptr)
                continue;
            const int kind = (channel == kChannelNormal || channel == kChannelTangent) ? 1 : 0;
            stream = defaultBuffers(user, kind, vertexCount);
        }
        else
            stream = streams[streamIndex];
        if (stream.buffer == 0)
            continue;

        int kind = 0;
        int components = 0;
        GetVertexAttributeSetup(info.format, info.dimension, kind, components);
        const int64_t offset = static_cast<int64_t>(info.offset) + static_cast<int64_t>(baseVertex) * stream.stride;
        if (offset < 0 || offset > kMaxAttributeOffset)
            continue;
        if (index < attributeCount)
        {
            cache.SetVertexAttribute(index, stream.buffer, kind, components, info.format, stream.stride,
                                     static_cast<uintptr_t>(offset));
            bound |= 1u << index;
        }
        else
        {
            memorable = false;
            ConsolePrintf(kTooManyAttributesFormat, index, attributeCount);
        }
    }
    // Attribute 0 is never disabled. A valid cache knows which attributes are enabled, so only those
    // are visited; an invalid one trusts nothing and disables every unbound attribute.
    uint32_t stale = attributeCount > 1 ? ((1u << attributeCount) - 1u) & ~1u & ~bound : 0u;
    if (cache.IsValid())
        stale &= cache.GetEnabledVertexAttributes();
    while (stale != 0)
    {
        cache.DisableVertexAttribute(__builtin_ctz(stale));
        stale &= stale - 1u;
    }
    memo.valid = memorable && cache.IsValid();
    if (!memo.valid)
        return;
    memcpy(memo.layout, layout, sizeof(memo.layout));
    if (streamCount > 0)
        memcpy(memo.streams, streams, sizeof(GLVertexStream) * streamCount);
    memo.channelMask = channelMask;
    memo.baseVertex = baseVertex;
    memo.streamCount = streamCount;
    memo.attributeWrites = cache.GetVertexAttributeWrites();
    memo.enabledAttributes = cache.GetEnabledVertexAttributes();
}

void GLStateCache::SetVertexAttribute(int index, uint32_t buffer, int kind, int components, int format,
                                      uint32_t stride, uintptr_t offset)
{
    if (index < 0 || index >= kGLMaxVertexAttributes || components < 1 || components > 4 || format < 0 ||
        format >= kChannelFormatCount || kind < 0 || kind > 2)
        return;
    const uint32_t bit = 1u << index;
    if (!m_Valid || (m_EnabledAttributes & bit) == 0)
    {
        gl.glEnableVertexAttribArray(static_cast<GLuint>(index));
        m_EnabledAttributes |= bit;
        CountVertexAttributeWrite();
    }
    const uint8_t packed = static_cast<uint8_t>(GLTranslationTables::GetAttributeKindCode(kind) |
                                                GLTranslationTables::GetAttributeSizeCode(components) |
                                                GLTranslationTables::GetAttributeFormatCode(format));
    GLVertexAttributeCacheEntry& entry = m_Attributes[index];
    const uint32_t offset32 = static_cast<uint32_t>(offset);
    if (m_Valid && entry.offset == offset32 && entry.stride == stride && entry.buffer == buffer && entry.format == packed)
        return;
    entry = {offset32, stride, buffer, packed};
    CountVertexAttributeWrite();
    const GLenum type = m_Tables->GetVertexComponentType(format);
    BindArrayBuffer(buffer);
    const void* pointer = reinterpret_cast<const void*>(offset);
    if (kind == 2)
        gl.glVertexAttribIPointer(static_cast<GLuint>(index), components, type, static_cast<GLsizei>(stride), pointer);
    else
        gl.glVertexAttribPointer(static_cast<GLuint>(index), components, type, kind == 1 ? GL_TRUE : GL_FALSE,
                                 static_cast<GLsizei>(stride), pointer);
}

void GLStateCache::DisableVertexAttribute(int index)
{
    if (index < 0 || index >= kGLMaxVertexAttributes)
        return;
    const uint32_t bit = 1u << index;
    if (m_Valid && (m_EnabledAttributes & bit) == 0)
        return;
    m_EnabledAttributes &= ~bit;
    CountVertexAttributeWrite();
    gl.glDisableVertexAttribArray(static_cast<GLuint>(index));
}
