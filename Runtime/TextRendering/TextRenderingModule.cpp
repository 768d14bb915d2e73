#include "Runtime/TextRendering/TextRenderingModule.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/TextRendering/Font.h"

namespace
{
constinit bool g_TextRenderingModuleRegistered = false;
}

void RegisterTextRenderingModule()
{
    TypeRegistry* registry = GetTypeRegistry();
    if (g_TextRenderingModuleRegistered || registry == nullptr)
        return;
    g_TextRenderingModuleRegistered = true;
    // A registry that already holds the class keeps its record.
    RegisterFontClass(*registry);
}
