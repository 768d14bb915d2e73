#include "Runtime/Shaders/ShaderPassContext.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <new>

namespace
{
constinit ShaderPassContext* g_DefaultShaderPassContext = nullptr;
}

ShaderPassContext::ShaderPassContext(bool graphicsJobsSetting) : ShaderPassContext(graphicsJobsSetting, kMemShader) {}

ShaderPassContext::ShaderPassContext(bool graphicsJobsSetting, MemoryLabel propertiesLabel)
    : leadingWord(0), globalKeywords(), globalProperties(propertiesLabel), stencilStateEnabled(1),
      graphicsJobs(graphicsJobsSetting ? 1 : 0)
{
}

void ShaderPassContext::CopyFrom(const ShaderPassContext& source)
{
    leadingWord = source.leadingWord;
    globalKeywords = source.globalKeywords;
    globalProperties.CopyFrom(source.globalProperties);
    stencilStateEnabled = source.stencilStateEnabled;
    graphicsJobs = source.graphicsJobs;
}

ShaderPassContext* CreateShaderPassContext(bool graphicsJobsSetting)
{
    if (g_DefaultShaderPassContext == nullptr)
    {
        void* storage = AllocateOrEndProcess(sizeof(ShaderPassContext), 16, kMemShader, __FILE__, __LINE__);
        g_DefaultShaderPassContext = new (storage) ShaderPassContext(graphicsJobsSetting);
    }
    return g_DefaultShaderPassContext;
}

void DestroyShaderPassContext()
{
    ShaderPassContext* context = g_DefaultShaderPassContext;
    g_DefaultShaderPassContext = nullptr;
    if (context == nullptr)
        return;
    context->~ShaderPassContext();
    FreeWithLabel(context, kMemShader);
}

ShaderPassContext* GetDefaultShaderPassContext()
{
    return g_DefaultShaderPassContext;
}

ShaderPropertySheet* GetGlobalShaderPropertySheet()
{
    return g_DefaultShaderPassContext != nullptr ? &g_DefaultShaderPassContext->globalProperties : nullptr;
}
