// Writes the starting corpus of the animator controller fuzzer into a folder: a controller whose
// constant holds every record kind (twelve states, selectors, 1D, 2D and direct trees, a masked
// additive layer), with names, clips and behaviour ranges, in the native and by-name kinds; the empty
// controller; truncations of the filled one; and every 32-bit word of it in turn set to a huge and
// to a negative count. Usage: animator-controller-fuzz-seeds <folder>

#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Runtime/Controller/Testing/StoredFormController.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Fuzz/FuzzSeedFiles.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

namespace
{
void RegisterControllerSeedClasses(TypeRegistry& registry)
{
    RegisterRuntimeAnimatorControllerClass(registry);
    RegisterAnimatorControllerClass(registry);
}

void ControllerSeedFill(AnimatorController& controller, ControllerConstantBuilder& build)
{
    controller.SetName("Locomotion");
    controller.SetControllerConstant(StoredFormController::Build(build), 4096);
    HashAndStoreName(controller.GetTableOfStrings(), "Base Layer");
    HashAndStoreName(controller.GetTableOfStrings(), "Base Layer.Idle");
    for (uint32_t clip = 0; clip < StoredFormController::kClipCount; ++clip)
        controller.GetAnimationClips().push_back(0);
    controller.GetStateMachineBehaviours().push_back(0);
    controller.GetStateMachineBehaviours().push_back(0);
    StateMachineBehaviourVectorDescription& description = controller.GetStateMachineBehaviourVectorDescription();
    description.m_StateMachineBehaviourIndices.push_back(1);
    description.m_StateMachineBehaviourIndices.push_back(0);
    description.m_StateMachineBehaviourRanges[StateKey{5005, 0}] = StateRange{0, 2};
    description.m_StateMachineBehaviourRanges[StateKey{5001, -1}] = StateRange{1, 1};
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: animator-controller-fuzz-seeds <folder>\n");
        return 2;
    }
    ObjectFuzz::StartUp(RegisterControllerSeedClasses);
    BuildCrcTable();
    LabelRuntimeAllocator allocator(kMemTempAlloc);
    std::vector<uint8_t> empty;
    std::vector<uint8_t> full;
    {
        ControllerConstantBuilder build(allocator);
        AnimatorController* controller = ObjectFuzz::NewObject<AnimatorController>(g_AnimatorControllerClassRecord);
        empty = FuzzSeedFiles::StreamOf(*controller);
        ControllerSeedFill(*controller, build);
        full = FuzzSeedFiles::StreamOf(*controller);
        // The constant is the builder's: the controller lets go of it before the builder frees it.
        controller->SetControllerConstant(nullptr, 0);
        DestroyObjectNow(controller);
    }
    return FuzzSeedFiles::WriteObjectSeeds("animator-controller-fuzz-seeds", argv[1], empty, full) ? 0 : 1;
}
