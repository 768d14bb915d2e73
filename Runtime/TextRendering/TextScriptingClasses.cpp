#include "Runtime/TextRendering/TextScriptingClasses.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"

namespace text_scripting_classes
{
constexpr const char* kAssembly = "ZanthEngine.dll";
constexpr const char* kNamespace = "ZanthEngine";

constinit TextScriptingClasses* g_Classes = nullptr;
constinit bool g_CallbacksRegistered = false;
} // namespace text_scripting_classes

using namespace text_scripting_classes;

const TextScriptingClasses* GetTextScriptingClasses()
{
    if (g_Classes == nullptr)
    {
        BuildTextScriptingClasses();
        if (!g_CallbacksRegistered)
        {
            RegisterInitCleanupCallbacks(&BuildTextScriptingClasses, &ReleaseTextScriptingClasses);
            g_CallbacksRegistered = true;
        }
    }
    return g_Classes;
}

void BuildTextScriptingClasses()
{
    ReleaseTextScriptingClasses();
    g_Classes = static_cast<TextScriptingClasses*>(
        MallocWithLabel(sizeof(TextScriptingClasses), 16, kMemScriptManager, 0, __FILE__, __LINE__));
    if (g_Classes == nullptr)
        return;
    *g_Classes = TextScriptingClasses();
    g_Classes->characterInfo = LookupManagedClass(kAssembly, kNamespace, "CharacterInfo");
    g_Classes->invokeTextureRebuilt = GetManagedMethodChecked(kAssembly, kNamespace, "Font", "InvokeTextureRebuilt_Internal");
    g_Classes->textGenerator = LookupManagedClass(kAssembly, kNamespace, "TextGenerator");
    g_Classes->uiCharInfo = LookupManagedClass(kAssembly, kNamespace, "UICharInfo");
    g_Classes->uiLineInfo = LookupManagedClass(kAssembly, kNamespace, "UILineInfo");
    g_Classes->uiVertex = LookupManagedClass(kAssembly, kNamespace, "UIVertex");
}

void ReleaseTextScriptingClasses()
{
    FreeWithLabel(g_Classes, kMemScriptManager);
    g_Classes = nullptr;
}
