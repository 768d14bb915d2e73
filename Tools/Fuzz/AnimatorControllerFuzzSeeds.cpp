// Writes the starting corpus of the animator controller fuzzer into a folder: a controller whose
// constant holds every record kind (twelve states, selectors, 1D, 2D and direct trees, a masked
// additive layer), with names, clips and behaviour ranges, in the native and by-name kinds; the empty
// controller; truncations of the filled one; and every 32-bit word of it in turn set to a huge and
// to a negative count. Usage: animator-controller-fuzz-seeds <folder>

#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Runtime/Controller/Testing/StoredFormController.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/Crc32.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
bool ControllerSeedWrite(const std::string& folder, const std::string& name, uint8_t kind, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        fprintf(stderr, "animator-controller-fuzz-seeds: cannot write %s\n", path.c_str());
        return false;
    }
    bool written = fwrite(&kind, 1, 1, file) == 1;
    written = written && (bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    fclose(file);
    return written;
}

std::vector<uint8_t> ControllerSeedBytes(AnimatorController& controller)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(controller, bytes, 0);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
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
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    ExecuteRuntimeInitializations();
    RegisterCoreClasses();
    RegisterRuntimeAnimatorControllerClass(*GetTypeRegistry());
    RegisterAnimatorControllerClass(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
    BuildCrcTable();

    const std::string folder = argv[1];
    LabelRuntimeAllocator allocator(kMemTempAlloc);
    std::vector<uint8_t> full;
    bool ok = true;
    {
        ControllerConstantBuilder build(allocator);
        AnimatorController* controller = static_cast<AnimatorController*>(
            Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ok = ControllerSeedWrite(folder, "empty", 0, ControllerSeedBytes(*controller));
        ControllerSeedFill(*controller, build);
        full = ControllerSeedBytes(*controller);
        // The constant is the builder's: the controller lets go of it before the builder frees it.
        controller->SetControllerConstant(nullptr, 0);
        DestroyObjectNow(controller);
    }
    ok = ControllerSeedWrite(folder, "full", 0, full) && ok;
    ok = ControllerSeedWrite(folder, "full-by-name", 2, full) && ok;
    for (size_t cut = 1; cut < full.size(); cut += 97)
        ok = ControllerSeedWrite(folder, "cut-" + std::to_string(cut), 0, std::vector<uint8_t>(full.begin(), full.end() - cut)) &&
             ok;
    for (size_t offset = 0; offset + 4 <= full.size(); offset += 4)
    {
        for (int32_t count : {int32_t(0x7FFFFFF0), int32_t(-5)})
        {
            std::vector<uint8_t> damaged = full;
            memcpy(damaged.data() + offset, &count, sizeof(count));
            ok = ControllerSeedWrite(folder, "count-" + std::to_string(offset) + (count < 0 ? "-negative" : "-huge"),
                                     uint8_t(offset % 2 == 0 ? 0 : 2), damaged) &&
                 ok;
        }
    }
    return ok ? 0 : 1;
}
