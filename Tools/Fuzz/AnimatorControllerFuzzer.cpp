// libFuzzer target of the animator controller's read kinds: controllers come from serialized files
// and bundles, and a damaged one must read as a corrupted file, never crash, allocate what its counts
// claim without the bytes behind them, or keep a constant or behaviour table its players would index
// past. The first byte picks the kind (native, opposite byte order, or by name against the class's
// own tree in either order); the rest is the object's stream. A kept constant gets the controller
// memory and workspace its players make, and its names and behaviour ranges are looked up.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/StateMachineWorkspace.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Fuzz/ObjectReadFuzzInput.h"

#include <cstdarg>
#include <cstdlib>

namespace
{
TypeTree* g_AnimatorControllerFuzzTree = nullptr;

bool AnimatorControllerFuzzDropConsole(int, const char*, va_list)
{
    return false;
}

void RegisterAnimatorControllerFuzzClasses(TypeRegistry& registry)
{
    RegisterRuntimeAnimatorControllerClass(registry);
    RegisterAnimatorControllerClass(registry);
}

// What the players take on trust once a read kept the constant.
void AnimatorControllerFuzzQuery(AnimatorController& controller)
{
    (void)controller.PathForHash(0);
    const StateMachineBehaviourVectorDescription& description = controller.GetBehaviourDescription();
    for (const auto& entry : description.m_StateMachineBehaviourRanges)
    {
        const StateRange range = description.FindRange(entry.first.m_StateID, entry.first.m_LayerIndex);
        for (uint32_t k = 0; k < range.m_Count; ++k)
            (void)controller.GetBehaviourReferences()[description.m_StateMachineBehaviourIndices[range.m_StartIndex + k]];
    }
    const ControllerConstant* constant = controller.GetControllerConstant();
    if (constant == nullptr)
        return;
    LabelRuntimeAllocator allocator(kMemTempAlloc);
    ControllerEvalMemory* memory = CreateControllerEvalMemory(*constant, allocator);
    ControllerEvalWorkspace* workspace = CreateControllerEvalWorkspace(*constant, allocator);
    DestroyControllerEvalWorkspace(workspace, allocator);
    DestroyControllerEvalMemory(memory, allocator);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    (void)argv;
    if (getenv("ZANTH_FUZZ_VERBOSE") == nullptr)
        SetConsolePrintfOverride(AnimatorControllerFuzzDropConsole);
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    ExecuteRuntimeInitializations();
    RegisterCoreClasses();
    RegisterAnimatorControllerFuzzClasses(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
    BuildCrcTable();
    RegisterStateConstantRenames();
    RegisterControllerConstantRenames();

    AnimatorController* controller = static_cast<AnimatorController*>(
        Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    g_AnimatorControllerFuzzTree = new TypeTree(kMemTypeTree);
    g_AnimatorControllerFuzzTree->Reset();
    TypeTreeGenerator generator(*g_AnimatorControllerFuzzTree, 0);
    controller->SerializeTypeTree(generator);
    DestroyObjectNow(controller);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnimatorController* controller = static_cast<AnimatorController*>(
        Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (ReadObjectFromFuzzInput(*controller, *g_AnimatorControllerFuzzTree, data, size))
        AnimatorControllerFuzzQuery(*controller);
    DestroyObjectNow(controller);
    return 0;
}
