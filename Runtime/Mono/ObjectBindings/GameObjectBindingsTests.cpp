// The GameObject bindings as scripts reach them (Testing/GameObjectBindings.cs): each case answers
// what the script saw, compared with the text written out here, and the log entries it caused.

#include "Runtime/Mono/ObjectBindings/GameObjectBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/GameObjectTestNatives.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"

#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct GameObjectCase
{
    const char* method;
    const char* expected;
    // The log entries the case must cause, in order (mode ignored); empty: none at all.
    std::vector<std::string> logged;
};

const std::string kNullReference = "NullReferenceException:";
const std::string kLayerRefused = "A game object can only be in one layer. The layer needs to be in the range [0...31]";

std::string Repeated(const std::string& text, int count, const char* separator)
{
    std::string joined;
    for (int i = 0; i < count; ++i)
        joined += (i == 0 ? "" : separator) + text;
    return joined;
}

const std::vector<GameObjectCase>& Cases()
{
    static const std::vector<GameObjectCase> cases = {
        {"CreationNamesTheGameObject", "Crate|New Game Object|probe|transform|active", {}},
        // 26 instance bindings, each refusing a destroyed self with the empty message.
        {"DestroyedSelfRaisesEverywhere", "", {}},
        {"StaticFlags", "False|False", {}},
        {"Layers", "31,31,31,0,5", {kLayerRefused, kLayerRefused}},
        {"Activity", "100,000,000,000,111,000", {}},
        {"TagsReadAndSet", "Untagged,Player,nothing,Player,nothing,Player,nothing,nothing,ZanthException:GameObject has undefined tag!",
         {"Tag: Enemies is not defined.", "Tag: tag name is null.", "Tag: Enemies is not defined.", "Tag: tag name is null."}},
        {"CompareTagValidatesFirst",
         "True,False,ZanthException:Tag: Enemies is not defined.,ZanthException:Tag: Enemies is not defined.,"
         "NullReferenceException:Tag: tag name is null.,NullReferenceException:",
         {}},
        {"FindByTag",
         "First,Second|GameObject[]|0|First|none|ZanthException:Tag: Enemies is not defined.|NullReferenceException:Tag: tag name is null.",
         {}},
        {"FindByPath", "FindRoot,FindRoot,FindChild,FindChild,null,null,null,null", {}},
        {"Messages", "middle:1|middle:2 top:2|top:3 middle:3|nothing|nothing", {}},
        {"SceneOfUnlistedRoot", "0", {}},
        {"ComponentsByName", "transform|Probe|null|NullReferenceException:", {}},
    };
    return cases;
}

class GameObjectBindingTest : public testing::TestWithParam<size_t>
{
protected:
    void TearDown() override { GameObjectTestNatives::RunCase("GameObjectCases", "Clear"); }
};

TEST_P(GameObjectBindingTest, ScriptSeesTheExpectedResult)
{
    const GameObjectCase& row = Cases()[GetParam()];
    std::string expected = row.expected;
    if (expected.empty())
        expected = Repeated(kNullReference, 26, ",");
    DeliveredLogCapture log;
    EXPECT_EQ(expected, GameObjectTestNatives::RunCase("GameObjectCases", row.method)) << row.method;
    std::vector<std::string> messages;
    for (const DeliveredLogEntry& entry : DeliveredLogCapture::Entries())
        messages.push_back(entry.messageAndStackTrace.substr(0, entry.messageAndStackTrace.find('\n')));
    EXPECT_EQ(row.logged, messages) << row.method;
}

INSTANTIATE_TEST_SUITE_P(Cases, GameObjectBindingTest, testing::Range<size_t>(0, Cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) { return std::string(Cases()[info.param].method); });

// set_tag's refusals name the live game object as their context, and none on a destroyed one.
TEST(GameObjectTagLog, RefusalsCarryTheGameObjectAsContext)
{
    DeliveredLogCapture log;
    GameObjectTestNatives::RunCase("GameObjectCases", "TagsReadAndSet");
    const std::vector<DeliveredLogEntry>& entries = DeliveredLogCapture::Entries();
    ASSERT_EQ(4u, entries.size());
    EXPECT_NE(0, entries[0].instanceID);
    EXPECT_EQ(entries[0].instanceID, entries[1].instanceID);
    EXPECT_EQ(0, entries[2].instanceID);
    EXPECT_EQ(0, entries[3].instanceID);
    for (const DeliveredLogEntry& entry : entries)
        EXPECT_NE(0u, entry.mode & kLogModeError);
    GameObjectTestNatives::RunCase("GameObjectCases", "Clear");
}

// AddComponent refusals answer null; the object model logs why.
TEST(GameObjectAddComponent, RefusalsAnswerNullAfterTheLoggedReason)
{
    DeliveredLogCapture log;
    EXPECT_EQ("null|null|probe", GameObjectTestNatives::RunCase("GameObjectCases", "AddComponentFailures"));
    const std::vector<DeliveredLogEntry>& entries = DeliveredLogCapture::Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_NE(std::string::npos, entries[0].messageAndStackTrace.find(
                                     "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead."));
    GameObjectTestNatives::RunCase("GameObjectCases", "Clear");
}
// A child reports the scene of its root; once the root leaves the scene, 0.
TEST(GameObjectScene, ChildReportsItsRootsSceneHandle)
{
    ScriptingObjectPtr root = ObjectBindingTestSupport::CallTestStatic(
        "GameObjectCases", "MakeForNative", 1, [](ManagedArgumentList& arguments) { arguments.AddString("SceneRoot"); });
    ScriptingObjectPtr child = ObjectBindingTestSupport::CallTestStatic(
        "GameObjectCases", "MakeForNative", 1, [](ManagedArgumentList& arguments) { arguments.AddString("SceneChild"); });
    GameObjectTestNatives::SetParent(child, root);
    GameObject* rootObject = static_cast<GameObject*>(GameObjectTestNatives::NativeOf(root));
    ASSERT_NE(nullptr, rootObject);
    Transform* rootTransform = static_cast<Transform*>(rootObject->FindComponentOfType(g_TransformClassRecord));
    ASSERT_NE(nullptr, rootTransform);
    RuntimeScene::RemoveRootTransform(*rootTransform);
    RuntimeScene* scene = RuntimeScene::Create();
    ASSERT_NE(0, scene->handle);
    RuntimeScene::AddRootTransform(*scene, *rootTransform);

    auto handleOf = [](ScriptingObjectPtr target) {
        ScriptingObjectPtr boxed = ObjectBindingTestSupport::CallTestStatic(
            "GameObjectCases", "SceneHandleOf", 1, [target](ManagedArgumentList& arguments) { arguments.AddObject(target); });
        return boxed != nullptr ? *static_cast<int32_t*>(ScriptingObjectUnbox(boxed)) : -1;
    };
    EXPECT_EQ(scene->handle, handleOf(child));
    EXPECT_EQ(scene->handle, handleOf(root));
    RuntimeScene::RemoveRootTransform(*rootTransform);
    EXPECT_EQ(0, handleOf(child));
    scene->Release();
    GameObjectTestNatives::RunCase("GameObjectCases", "Clear");
}
} // namespace
