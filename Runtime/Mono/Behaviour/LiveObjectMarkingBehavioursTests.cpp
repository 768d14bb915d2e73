#include "Runtime/Mono/Behaviour/LiveObjectMarkingBehaviours.h"

#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/SceneManager/Testing/UnusedAssetsTestSupport.h"
#include "Runtime/SceneManager/UnusedAssets.h"

#include <algorithm>
#include <memory>

using namespace BehaviourTestSupport;

// Every test starts with what the environment made kept, and with the scripts of its classes made
// before that, so that a pass never takes what later tests need.
class UnusedAssetsBehaviourTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        for (const char* name : {"UnusedAssetHolder", "UnusedAssetCoroutineHolder", "UnusedScriptObject"})
        {
            ScriptingClassPtr klass = BehaviourClass(name);
            ASSERT_NE(nullptr, klass) << name;
            if (FindMonoScriptForClass(klass) == nullptr)
                CreateMonoScriptForClass(klass);
        }
        m_Keep = std::make_unique<UnusedAssetsTestSupport::KeepExistingObjects>();
    }
    void TearDown() override
    {
        // The assets the passes kept.
        for (int32_t asset : m_Assets)
        {
            if (Object* object = Object::FindByInstanceID(asset))
                DestroyObjectNow(object);
        }
        m_Keep.reset();
        BehaviourTest::TearDown();
    }

    // A text asset made at run time and its managed wrapper.
    int32_t NewTextAsset(ScriptingObjectPtr* wrapper)
    {
        Object* asset = Object::CreateByFactory(&g_TextAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister);
        EXPECT_NE(nullptr, asset);
        *wrapper = GetManagedWrapper(asset);
        EXPECT_NE(nullptr, *wrapper);
        m_Assets.push_back(asset->GetInstanceID());
        return asset->GetInstanceID();
    }

    void Call(const char* className, ScriptingObjectPtr target, const char* method, ScriptingObjectPtr argument)
    {
        ScriptingObjectPtr exception = nullptr;
        CallManagedMethod(BehaviourClass(className), target, method, argument != nullptr ? 1 : 0,
                          [&](ManagedArgumentList& arguments) {
                              if (argument != nullptr)
                                  arguments.AddObject(argument);
                          },
                          &exception);
        EXPECT_EQ(nullptr, exception) << method;
    }

    static void Pass(bool includeScripts)
    {
        QuietConsole quiet;
        UnloadUnusedAssets(includeScripts);
    }

    static bool IsRegistered(int32_t instanceID) { return UnusedAssetsTestSupport::IsRegistered(instanceID); }

    std::unique_ptr<UnusedAssetsTestSupport::KeepExistingObjects> m_Keep;
    std::vector<int32_t> m_Assets;
};

TEST_F(UnusedAssetsBehaviourTest, AnAssetInALiveScriptFieldSurvivesAndWithoutScriptReferencesOnlySerializedFieldsCount)
{
    MonoBehaviour* holder = AddBehaviour(*MakeGameObject("Holder"), "UnusedAssetHolder");
    ASSERT_NE(nullptr, holder);
    ScriptingObjectPtr wrapper = nullptr;
    const int32_t heldID = NewTextAsset(&wrapper);
    ScriptingObjectPtr dropped = nullptr;
    const int32_t droppedID = NewTextAsset(&dropped);
    Call("UnusedAssetHolder", holder->GetInstance(), "Hold", dropped);
    Call("UnusedAssetHolder", holder->GetInstance(), "Hold", wrapper);
    ScriptingObjectPtr serialized = nullptr;
    const int32_t serializedID = NewTextAsset(&serialized);
    Call("UnusedAssetHolder", holder->GetInstance(), "HoldSerialized", serialized);

    Pass(true);
    EXPECT_TRUE(IsRegistered(serializedID));
    EXPECT_TRUE(IsRegistered(heldID));
    EXPECT_FALSE(IsRegistered(droppedID));
    EXPECT_TRUE(IsRegistered(holder->GetInstanceID()));
    EXPECT_TRUE(IsRegistered(holder->GetScriptInstanceID()));

    // Without script references the behaviour's stored fields are walked: the serialized field keeps
    // its asset, the other field is seen only by the runtime's walk.
    Pass(false);
    EXPECT_FALSE(IsRegistered(heldID));
    EXPECT_TRUE(IsRegistered(serializedID));
    EXPECT_TRUE(IsRegistered(holder->GetInstanceID()));
}

TEST_F(UnusedAssetsBehaviourTest, ARunningCoroutinesEnumeratorAndAStaticFieldKeepTheirAssets)
{
    MonoBehaviour* holder = AddBehaviour(*MakeGameObject("Runner"), "UnusedAssetCoroutineHolder");
    ASSERT_NE(nullptr, holder);
    ScriptingObjectPtr inCoroutine = nullptr;
    const int32_t coroutineID = NewTextAsset(&inCoroutine);
    ScriptingObjectPtr inStatic = nullptr;
    const int32_t staticID = NewTextAsset(&inStatic);
    Call("UnusedAssetCoroutineHolder", holder->GetInstance(), "HoldInCoroutine", inCoroutine);
    Call("UnusedAssetStaticHolder", nullptr, "Hold", inStatic);

    Pass(true);
    EXPECT_TRUE(IsRegistered(coroutineID));
    EXPECT_TRUE(IsRegistered(staticID));

    holder->StopAllCoroutines();
    Call("UnusedAssetStaticHolder", nullptr, "Drop", nullptr);
    Pass(true);
    EXPECT_FALSE(IsRegistered(coroutineID));
    EXPECT_FALSE(IsRegistered(staticID));
}

TEST_F(UnusedAssetsBehaviourTest, AScriptObjectWithoutGameObjectIsDisabledAndUnloadedUnlessReferenced)
{
    MonoBehaviour* holder = AddBehaviour(*MakeGameObject("Holder"), "UnusedAssetHolder");
    ASSERT_NE(nullptr, holder);
    int32_t ids[2] = {};
    for (int32_t& id : ids)
    {
        MonoBehaviour* scriptObject = static_cast<MonoBehaviour*>(
            Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, scriptObject);
        scriptObject->SetScriptFromClass(BehaviourClass("UnusedScriptObject"), nullptr);
        id = scriptObject->GetInstanceID();
    }
    Call("UnusedAssetHolder", holder->GetInstance(), "Hold", static_cast<MonoBehaviour*>(Object::FindByInstanceID(ids[0]))->GetInstance());
    TakeJournal();

    Pass(true);
    EXPECT_TRUE(IsRegistered(ids[0]));
    EXPECT_FALSE(IsRegistered(ids[1]));
    const std::vector<std::string> journal = TakeJournal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ("UnusedScriptObject.OnDisable", journal.front());
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), std::string("UnusedScriptObject.OnDisable")));

    Call("UnusedAssetHolder", holder->GetInstance(), "Drop", nullptr);
    Pass(true);
    EXPECT_FALSE(IsRegistered(ids[0]));
    EXPECT_EQ(1, [&] {
        const std::vector<std::string> later = TakeJournal();
        return static_cast<int>(std::count(later.begin(), later.end(), std::string("UnusedScriptObject.OnDisable")));
    }());
}
