#include "Runtime/GfxDevice/opengles/GLStateCache.h"

#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GLDeviceCaps.h"

#include <cstring>

namespace
{
bool CacheHasExtension(void* cache, const char* name)
{
    return static_cast<const GLStateCache*>(cache)->HasExtension(name);
}

// Whether name is one entry of a space-separated list: an occurrence that starts the text or
// follows a space and ends the text or precedes one. A longer entry containing it earlier in the
// list must not hide a later exact entry, so every occurrence is tried.
bool ListContainsEntry(const char* list, const char* name)
{
    const size_t length = strlen(name);
    if (length == 0)
        return false;
    for (const char* found = strstr(list, name); found != nullptr; found = strstr(found + 1, name))
    {
        const bool starts = found == list || found[-1] == ' ';
        const char end = found[length];
        if (starts && (end == '\0' || end == ' '))
            return true;
    }
    return false;
}
} // namespace

int GLStateCache::ContextLevel() const
{
    return m_Caps != nullptr ? m_Caps->contextLevel : 0;
}

void GLStateCache::LoadEntryPoints(int contextLevel)
{
    LoadGLEntryPoints(gl, contextLevel, &CacheHasExtension, this);
}

bool GLStateCache::HasExtension(const char* name) const
{
    if (m_ExtensionsDisabled || name == nullptr)
        return false;
    if (ContextLevel() == kGLContextLevelES20)
    {
        if (gl.glGetString == nullptr)
            return false;
        const GLubyte* list = gl.glGetString(GL_EXTENSIONS);
        return list != nullptr && ListContainsEntry(reinterpret_cast<const char*>(list), name);
    }
    if (gl.glGetIntegerv == nullptr || gl.glGetStringi == nullptr)
        return false;
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const GLubyte* entry = gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (entry != nullptr && strcmp(reinterpret_cast<const char*>(entry), name) == 0)
            return true;
    }
    return false;
}

LabelledString GLStateCache::GetExtensionString() const
{
    LabelledString text;
    if (ContextLevel() == kGLContextLevelES20)
    {
        const GLubyte* list = gl.glGetString != nullptr ? gl.glGetString(GL_EXTENSIONS) : nullptr;
        if (list != nullptr)
            text = reinterpret_cast<const char*>(list);
        return text;
    }
    if (gl.glGetIntegerv == nullptr || gl.glGetStringi == nullptr)
        return text;
    GLint count = 0;
    gl.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const GLubyte* entry = gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        text += ' ';
        if (entry != nullptr)
            text += reinterpret_cast<const char*>(entry);
    }
    return text;
}
