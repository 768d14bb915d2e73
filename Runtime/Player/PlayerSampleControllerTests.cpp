// The sample game's Animator fixture: once the first scene is in, the shared assets' generic clip
// "SampleRise" and "SampleController", which the lit scene's "AnimatedRig" plays, load from the
// file; the controller's constant passes its check, its name table gives "Rise" for the state's name
// hash, its one clip reference is the clip, and the clip holds its rise and its event.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/ControllerValidation.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Player/PlayerEntry.h"
#include "Runtime/Player/Testing/TestProgramChild.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
const char* const kSampleControllerChildVariable = "ZANTH_PLAYER_SAMPLE_CONTROLLER_CHILD";
// The clip's and the controller's local ids in "sharedassets0.assets".
const int64_t kSampleRiseClipID = 670;
const int64_t kSampleControllerID = 671;

std::string ControllerSharedAssetsPath()
{
    const std::string program = ZANTH_PLAYER_PROGRAM_PATH;
    return program.substr(0, program.rfind('/') + 1) + "ZanthPlayer_Data/sharedassets0.assets";
}

Object* LoadSharedAsset(int64_t localID)
{
    PersistentObjectManager* persistent = GetPersistentObjectManager();
    if (persistent == nullptr)
        return nullptr;
    const int32_t id = persistent->InstanceIDFromPathAndFileID(ControllerSharedAssetsPath(), localID);
    Object* object = Object::FindByInstanceID(id);
    return object != nullptr ? object : ReadObjectByInstanceID(id);
}

uint32_t NameHash(const char* text)
{
    return Crc32Finish(Crc32Update(Crc32Init(), text, strlen(text)));
}

void ReportSampleController()
{
    Object* object = LoadSharedAsset(kSampleControllerID);
    if (object == nullptr || !object->IsDerivedFrom(g_AnimatorControllerClassRecord))
    {
        printf("controller|SampleController: not loaded\n");
        return;
    }
    AnimatorController& controller = *static_cast<AnimatorController*>(object);
    const ControllerConstant* constant = controller.GetControllerConstant();
    if (constant == nullptr)
    {
        printf("controller|%s: no constant\n", controller.GetName());
        return;
    }
    const char* fault = ValidateControllerConstant(*constant, uint32_t(controller.GetClipReferences().size()));
    const StateMachineConstant& machine = *GetLinkedRecord(constant->m_StateMachineArray, 0);
    const StateConstant& state = *GetLinkedRecord(machine.m_StateConstantArray, 0);
    const LayerConstant& layer = *GetLinkedRecord(constant->m_LayerArray, 0);
    printf("controller|%s: %s, %u layer '%s', %u state '%s'\n", controller.GetName(), fault != nullptr ? fault : "valid",
           constant->m_LayerCount, controller.PathForHash(layer.m_Binding).c_str(), machine.m_StateConstantCount,
           controller.PathForHash(state.m_NameID).c_str());
    const int32_t speed = FindValueConstantIndex(constant->m_Values.Get(), NameHash("Speed"));
    printf("controller|'Rise' by hash: '%s', Speed %s default %g\n", controller.PathForHash(NameHash("Rise")).c_str(),
           speed >= 0 ? "found" : "missing", speed >= 0 ? constant->m_DefaultValues->m_FloatValues[0] : -1.0f);

    Object* clipObject = controller.GetClipReferences().empty() ? nullptr : ReadObjectByInstanceID(controller.GetClipReferences()[0]);
    if (clipObject == nullptr || !clipObject->IsDerivedFrom(g_AnimationClipClassRecord))
    {
        printf("controller|clip: not loaded\n");
        return;
    }
    AnimationClip& clip = *static_cast<AnimationClip*>(clipObject);
    const bool sameClip = clipObject == LoadSharedAsset(kSampleRiseClipID);
    printf("controller|clip %s%s, legacy %s, %zu position curve on '%s'\n", clip.GetName(), sameClip ? "" : " (another object)",
           clip.IsLegacy() ? "yes" : "no", clip.m_PositionCurves.size(),
           clip.m_PositionCurves.empty() ? "" : clip.m_PositionCurves[0].path.c_str());
    if (!clip.m_PositionCurves.empty())
    {
        const Vector3Curve& rise = clip.m_PositionCurves[0].curve;
        const int last = rise.GetKeyCount() - 1;
        printf("controller|from (%g, %g, %g) at %g s to (%g, %g, %g) at %g s\n", rise.GetKey(0).value.x,
               rise.GetKey(0).value.y, rise.GetKey(0).value.z, rise.GetKey(0).time, rise.GetKey(last).value.x,
               rise.GetKey(last).value.y, rise.GetKey(last).value.z, rise.GetKey(last).time);
    }
    for (const AnimationEvent& event : clip.GetEvents())
        printf("controller|event '%s' at %g s\n", event.functionName.c_str(), event.time);
}

std::string ControllerLines(const std::string& output)
{
    return LinesMarkedWith(output, "controller|");
}
} // namespace

// Runs only in the fresh test program the next test starts, as the player runs once per process.
TEST(PlayerSampleControllerChild, PlayTheSampleGameAndReport)
{
    if (getenv(kSampleControllerChildVariable) == nullptr)
        GTEST_SKIP() << "runs inside PlayerSampleController.TheSharedAssetsControllerLoadsWithItsClipAndPassesItsCheck";
    GetEngineCallbackLists().levelWasLoaded.Register(&ReportSampleController);
    unsetenv("DISPLAY");
    std::string program = ZANTH_PLAYER_PROGRAM_PATH;
    std::string logSwitch = "-logfile";
    std::string logTarget = "-";
    std::string batch = "-batchmode";
    std::string noGraphics = "-nographics";
    // What is read comes with the first scene's load: the sample need not play its three seconds.
    std::string framesSwitch = "-sampleFramesBeforeQuit";
    std::string frames = "30";
    char* arguments[] = {program.data(), logSwitch.data(),  logTarget.data(), batch.data(),
                         noGraphics.data(), framesSwitch.data(), frames.data(), nullptr};
    const int exitCode = PlayerMain(7, arguments);
    printf("controller|exit %d\n", exitCode);
    fflush(stdout);
    // The player's end has shut the services down that the test program's environments would shut
    // down again: the child ends here, as the player program does.
    _exit(exitCode == 0 ? 0 : 1);
}

TEST(PlayerSampleController, TheSharedAssetsControllerLoadsWithItsClipAndPassesItsCheck)
{
    if (getenv(kSampleControllerChildVariable) != nullptr)
        GTEST_SKIP() << "the child itself";
    ChildProcessResult result =
        RunThisTestProgramInChild(kSampleControllerChildVariable, "PlayerSampleControllerChild.PlayTheSampleGameAndReport",
                                  nullptr, {{"ZANTH_SOUNDKIT_OUTPUT", "nosound"}, {kChildStartsEngineVariable, "1"}});
    ASSERT_TRUE(result.exited) << result.standardOutput << result.standardError;
    EXPECT_EQ(0, result.exitStatus) << result.standardOutput << result.standardError;
    EXPECT_EQ("SampleController: valid, 1 layer 'Base Layer', 1 state 'Rise'\n"
              "'Rise' by hash: 'Rise', Speed found default 1\n"
              "clip SampleRise, legacy no, 1 position curve on 'AnimatedCube'\n"
              "from (-1.75, -1, 0) at 0 s to (-1.75, 1, 0) at 2 s\n"
              "event 'OnRiseHalfway' at 1 s\n"
              "exit 0\n",
              ControllerLines(result.standardOutput))
        << result.standardOutput << result.standardError;
}
