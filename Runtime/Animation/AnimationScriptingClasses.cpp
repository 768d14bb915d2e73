#include "Runtime/Animation/AnimationScriptingClasses.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"

#include <new>

namespace
{
constinit AnimationScriptingClasses* g_AnimationScriptingClasses = nullptr;

constexpr const char kEngineAssembly[] = "ZanthEngine.dll";
constexpr const char kEngineNamespace[] = "ZanthEngine";
constexpr const char kDirectorNamespace[] = "ZanthEngine.Experimental.Director";

struct ClassSlot
{
    ScriptingClassPtr AnimationScriptingClasses::*slot;
    const char* classNamespace;
    const char* className;
    // Missing classes of these slots are reported.
    bool checked;
};

constexpr ClassSlot kClassSlots[] = {
    {&AnimationScriptingClasses::animationEvent, kEngineNamespace, "AnimationEvent", true},
    {&AnimationScriptingClasses::animationState, kEngineNamespace, "AnimationState", false},
    {&AnimationScriptingClasses::animator, kEngineNamespace, "Animator", false},
    {&AnimationScriptingClasses::animatorClipInfo, kEngineNamespace, "AnimatorClipInfo", false},
    {&AnimationScriptingClasses::animatorControllerParameter, kEngineNamespace, "AnimatorControllerParameter", false},
    {&AnimationScriptingClasses::animatorStateInfo, kEngineNamespace, "AnimatorStateInfo", true},
    {&AnimationScriptingClasses::animatorTransitionInfo, kEngineNamespace, "AnimatorTransitionInfo", true},
    {&AnimationScriptingClasses::animationClipPlayable, kDirectorNamespace, "AnimationClipPlayable", false},
    {&AnimationScriptingClasses::animationLayerMixerPlayable, kDirectorNamespace, "AnimationLayerMixerPlayable", false},
    {&AnimationScriptingClasses::animationMixerPlayable, kDirectorNamespace, "AnimationMixerPlayable", false},
    {&AnimationScriptingClasses::animationOffsetPlayable, kDirectorNamespace, "AnimationOffsetPlayable", false},
    {&AnimationScriptingClasses::animationPlayable, kDirectorNamespace, "AnimationPlayable", false},
    {&AnimationScriptingClasses::animatorControllerPlayable, kDirectorNamespace, "AnimatorControllerPlayable", false},
    {&AnimationScriptingClasses::customAnimationPlayable, kDirectorNamespace, "CustomAnimationPlayable", true},
    {&AnimationScriptingClasses::humanBone, kEngineNamespace, "HumanBone", true},
    {&AnimationScriptingClasses::skeletonBone, kEngineNamespace, "SkeletonBone", true},
};
static_assert(sizeof(kClassSlots) / sizeof(kClassSlots[0]) == 16, "one row per slot");
} // namespace

AnimationScriptingClasses* GetAnimationScriptingClasses()
{
    if (g_AnimationScriptingClasses == nullptr)
    {
        BuildAnimationScriptingClasses();
        RegisterInitCleanupCallbacks(&BuildAnimationScriptingClasses, &FreeAnimationScriptingClasses);
    }
    return g_AnimationScriptingClasses;
}

void BuildAnimationScriptingClasses()
{
    // A query while the domain is down registers the build once more, so a domain load may run it
    // twice: the second fills the same block.
    if (g_AnimationScriptingClasses == nullptr)
    {
        void* memory = NewWithLabel(sizeof(AnimationScriptingClasses), kMemScriptManager, 16, __FILE__, __LINE__);
        g_AnimationScriptingClasses = new (memory) AnimationScriptingClasses();
    }
    for (const ClassSlot& row : kClassSlots)
    {
        g_AnimationScriptingClasses->*row.slot =
            row.checked ? GetManagedClassChecked(kEngineAssembly, row.classNamespace, row.className)
                        : LookupManagedClass(kEngineAssembly, row.classNamespace, row.className);
    }
}

void FreeAnimationScriptingClasses()
{
    if (g_AnimationScriptingClasses == nullptr)
        return;
    DeleteWithLabel(g_AnimationScriptingClasses, kMemScriptManager);
    g_AnimationScriptingClasses = nullptr;
}
