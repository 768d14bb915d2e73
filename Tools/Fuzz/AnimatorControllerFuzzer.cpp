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
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

namespace
{
TypeTree* g_AnimatorControllerFuzzTree = nullptr;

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

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ObjectFuzz::StartUp(RegisterAnimatorControllerFuzzClasses);
    BuildCrcTable();
    RegisterStateConstantRenames();
    RegisterControllerConstantRenames();
    g_AnimatorControllerFuzzTree = ObjectFuzz::GenerateTypeTree<AnimatorController>(g_AnimatorControllerClassRecord);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return ObjectFuzz::ReadAndQuery<AnimatorController>(g_AnimatorControllerClassRecord, *g_AnimatorControllerFuzzTree, data,
                                                        size, AnimatorControllerFuzzQuery);
}
