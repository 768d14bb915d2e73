#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"

#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ScriptClassTestSupport;

namespace
{
// Fixed entries by name.
enum
{
    kUpdate = 0,
    kLateUpdate = 1,
    kFixedUpdate = 2,
    kStart = 5,
    kOnRenderImage = 13,
    kOnSerializeNetworkView = 17,
    kStartCoroutine = 11,
    kOnAudioFilterRead = 20,
};

ScriptingClassPtr ScriptTestClass(const char* name)
{
    return ScriptingFindClass("ScriptClassTests.dll", "ZanthTests", name);
}

struct ScriptError
{
    std::string message;
    std::string file;
    int line;
    uint32_t mode;
    int instanceID;
};

class MonoScriptCacheTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (GetMessageTable().GetMessageCount() == 0)
            GetMessageTable().Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    }
    void SetUp() override
    {
        m_Registry = NewTestScriptClassRegistry();
        SetupCommonScriptingClasses(m_Registry->m_CommonClasses);
        RebuildScriptClassTables(*m_Registry);
        m_Context = Object::CreateByFactory(&ObjectTestFixtures::g_TestObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    }
    void TearDown() override
    {
        for (MonoScriptCache* cache : m_Held)
            cache->Release();
        DestroyObjectNow(m_Context);
        DestroyObjectNow(m_Registry);
    }

    // A retained cache of the class, its errors collected.
    MonoScriptCache* Build(const char* className, std::vector<ScriptError>* errors = nullptr)
    {
        DeliveredLogCapture log;
        MonoScriptCache* cache = GetOrCreateScriptCache(ScriptTestClass(className), false, m_Context, 0);
        EXPECT_NE(nullptr, cache);
        cache->Retain();
        m_Held.push_back(cache);
        if (errors != nullptr)
        {
            for (const DeliveredLogEntry& entry : DeliveredLogCapture::Entries())
                errors->push_back(ScriptError{entry.messageAndStackTrace, entry.file, entry.line, entry.mode, entry.instanceID});
        }
        return cache;
    }
    ScriptingMethod DeclaredMethod(const char* className, const char* methodName, int parameterCount = -1)
    {
        return ScriptingFindMethodWithFlags(ScriptTestClass(className), methodName, parameterCount, kScriptingMethodThisClassOnly);
    }
    int MessageEntry(const MessageDescriptor& message) const { return kScriptMessageNameCount + message.messageIndex; }

    void ExpectOneError(const std::vector<ScriptError>& errors, const std::string& message, int line)
    {
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ(0u, errors[0].message.find(message)) << errors[0].message;
        EXPECT_EQ("Runtime/Mono/MonoScriptCache", errors[0].file);
        EXPECT_EQ(line, errors[0].line);
        EXPECT_EQ(0x804u, errors[0].mode);
        EXPECT_EQ(m_Context->GetInstanceID(), errors[0].instanceID);
    }

    ScriptClassRegistry* m_Registry = nullptr;
    Object* m_Context = nullptr;
    std::vector<MonoScriptCache*> m_Held;
};

TEST_F(MonoScriptCacheTest, ClassesAreClassifiedAndOnlyScriptsGetATable)
{
    struct Case
    {
        const char* className;
        int32_t scriptType;
    };
    const Case kCases[] = {
        {"PlainBehaviour", kScriptTypeMonoBehaviour}, {"Settings", kScriptTypeScriptableObject},
        {"AbstractBehaviour", kScriptTypeAbstract},   {"GenericBehaviour`1", kScriptTypeGeneric},
        {"NotAScript", kScriptTypeNotDerived},
    };
    const size_t tableLength = kScriptMessageNameCount + static_cast<size_t>(GetMessageTable().GetMessageCount());
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.className);
        ASSERT_NE(nullptr, ScriptTestClass(c.className));
        MonoScriptCache* cache = Build(c.className);
        EXPECT_EQ(c.scriptType, cache->scriptType);
        EXPECT_EQ(ScriptTestClass(c.className), cache->klass);
        EXPECT_EQ(IsValidScriptType(c.scriptType) ? tableLength : 0u, cache->methods.size());
    }
    MonoScriptCache* missing = GetOrCreateScriptCache(nullptr, false, nullptr, 0);
    EXPECT_EQ(kScriptTypeMissing, missing->scriptType);
    EXPECT_EQ(nullptr, missing->klass);
    EXPECT_TRUE(missing->methods.empty());
    missing->Release();
}

TEST_F(MonoScriptCacheTest, AnUpdateWithAParameterIsRejectedWithItsMessage)
{
    std::vector<ScriptError> errors;
    MonoScriptCache* cache = Build("UpdateWithParameter", &errors);
    EXPECT_TRUE(cache->GetMethod(kUpdate).IsNull());
    ExpectOneError(errors, "Script error (UpdateWithParameter): Update() can not take parameters.", 472);
}

TEST_F(MonoScriptCacheTest, CoroutinesAreTakenOnlyWhereTheyMayBe)
{
    std::vector<ScriptError> errors;
    MonoScriptCache* cache = Build("CoroutineStart", &errors);
    EXPECT_TRUE(cache->GetMethod(kStart).IsNull());
    EXPECT_EQ(DeclaredMethod("CoroutineStart", "Start").method, cache->GetMethod(kStartCoroutine).method);
    EXPECT_TRUE(cache->GetMethod(kUpdate).IsNull());
    EXPECT_EQ(DeclaredMethod("CoroutineStart", "LateUpdate").method, cache->GetMethod(kLateUpdate).method);
    ExpectOneError(errors, "Script error (CoroutineStart): Update() can not be a coroutine.", 482);
}

// The table ends at its last entry even where its storage goes on: the slot one past it holds a
// method left from a longer table.
TEST_F(MonoScriptCacheTest, AMessageIndexOutsideTheTableAnswersTheNullMethod)
{
    MonoScriptCache* cache = Build("DerivedWithUpdate");
    const ScriptingMethod update = cache->GetMethod(kUpdate);
    ASSERT_FALSE(update.IsNull());
    const size_t size = cache->methods.size();
    const ScriptingMethod last = cache->methods[size - 1];
    cache->methods.push_back(update);
    cache->methods.resize(size);
    EXPECT_TRUE(cache->GetMethod(static_cast<int>(size)).IsNull());
    EXPECT_TRUE(cache->GetMethod(-1).IsNull());
    EXPECT_EQ(last.method, cache->GetMethod(static_cast<int>(size - 1)).method);
}

TEST_F(MonoScriptCacheTest, TheMostDerivedInstanceMethodWins)
{
    MonoScriptCache* derived = Build("DerivedWithUpdate");
    EXPECT_EQ(DeclaredMethod("DerivedWithUpdate", "Update").method, derived->GetMethod(kUpdate).method);
    EXPECT_EQ(DeclaredMethod("BaseWithUpdate", "FixedUpdate").method, derived->GetMethod(kFixedUpdate).method);
    EXPECT_NE(DeclaredMethod("BaseWithUpdate", "Update").method, derived->GetMethod(kUpdate).method);
    EXPECT_TRUE(Build("StaticUpdate")->GetMethod(kUpdate).IsNull());
}

TEST_F(MonoScriptCacheTest, TheFixedChecksTakeTheirSignaturesAndNameWhatIsWrong)
{
    EXPECT_FALSE(Build("AudioFilterRight")->GetMethod(kOnAudioFilterRead).IsNull());
    std::vector<ScriptError> errors;
    EXPECT_TRUE(Build("AudioFilterShort", &errors)->GetMethod(kOnAudioFilterRead).IsNull());
    ExpectOneError(errors,
                   "Script error (AudioFilterShort): OnAudioFilterRead.\nThe function must have exactly 2 parameters.\n"
                   "The function will be ignored.",
                   90);

    EXPECT_FALSE(Build("NetworkViewOne")->GetMethod(kOnSerializeNetworkView).IsNull());
    EXPECT_FALSE(Build("NetworkViewTwo")->GetMethod(kOnSerializeNetworkView).IsNull());
    errors.clear();
    EXPECT_TRUE(Build("NetworkViewThree", &errors)->GetMethod(kOnSerializeNetworkView).IsNull());
    ExpectOneError(errors,
                   "Script error (NetworkViewThree): OnSerializeNetworkView.\nThe function must have exactly 2 parameters.\n"
                   "The function will be ignored.",
                   90);

    errors.clear();
    EXPECT_TRUE(Build("RenderImageWrong", &errors)->GetMethod(kOnRenderImage).IsNull());
    ExpectOneError(errors,
                   "Script error(RenderImageWrong): OnRenderImage.\nThe function parameters have to be of type: RenderTexture "
                   "and RenderTexture.\nThe function will be ignored.",
                   119);
}

TEST_F(MonoScriptCacheTest, TableMessagesCheckTheirOneParameterAgainstTheMessage)
{
    const int collision = MessageEntry(kOnCollisionEnter);
    ASSERT_GE(kOnCollisionEnter.messageIndex, 0);
    EXPECT_FALSE(Build("CollisionTyped")->GetMethod(collision).IsNull());
    EXPECT_FALSE(Build("CollisionAsObject")->GetMethod(collision).IsNull());

    std::vector<ScriptError> errors;
    EXPECT_TRUE(Build("CollisionWrong", &errors)->GetMethod(collision).IsNull());
    ExpectOneError(errors,
                   "Script error: OnCollisionEnter\nThis message parameter has to be of type: Collision\nThe message will be ignored.",
                   249);
    errors.clear();
    EXPECT_TRUE(Build("CollisionTwoParameters", &errors)->GetMethod(collision).IsNull());
    ExpectOneError(errors, "Script error: OnCollisionEnter\nThe message must have 0 or 1 parameters.\nThe message will be ignored.",
                   180);
    errors.clear();
    EXPECT_TRUE(Build("VisibleWithParameter", &errors)->GetMethod(MessageEntry(kOnBecameVisible)).IsNull());
    ExpectOneError(errors, "Script error: OnBecameVisible\nThe message may not have any parameters.\nThe message will be ignored.",
                   193);
    // A native parameter type takes the managed class that stands for it (or one of its subclasses).
    EXPECT_FALSE(Build("ParticleOnGameObject")->GetMethod(MessageEntry(kOnParticleCollision)).IsNull());
    errors.clear();
    EXPECT_TRUE(Build("ParticleOnComponent", &errors)->GetMethod(MessageEntry(kOnParticleCollision)).IsNull());
    ExpectOneError(errors,
                   "Script error: OnParticleCollision\nThis message parameter has to be of type: GameObject\nThe message will be "
                   "ignored.",
                   249);
    // The MonoObject pseudo type takes any parameter.
    EXPECT_FALSE(Build("ControllerHitAnything")->GetMethod(MessageEntry(kOnControllerColliderHit)).IsNull());
    // The pseudo types map through the managed-to-native table.
    EXPECT_FALSE(Build("PauseWithBool")->GetMethod(MessageEntry(kOnApplicationPause)).IsNull());
}

TEST_F(MonoScriptCacheTest, OnLevelWasLoadedIsStillUsedButWarnedAbout)
{
    std::vector<ScriptError> entries;
    MonoScriptCache* cache = Build("LevelLoaded", &entries);
    EXPECT_FALSE(cache->GetMethod(MessageEntry(kOnLevelWasLoaded)).IsNull());
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(0u, entries[0].message.find("OnLevelWasLoaded was found on LevelLoaded\nThis message has been deprecated and will be "
                                          "removed in a later version of Zanth"));
    EXPECT_EQ(0x200u, entries[0].mode);
    EXPECT_EQ("", entries[0].file);
    EXPECT_EQ(m_Context->GetInstanceID(), entries[0].instanceID);
}

TEST_F(MonoScriptCacheTest, CachesAreSharedByClassAndFreedWithTheirLastHolder)
{
    ScriptingClassPtr klass = ScriptTestClass("PlainBehaviour");
    MonoScriptCache* first = GetOrCreateScriptCache(klass, false, nullptr, 0);
    first->Retain();
    MonoScriptCache* second = GetOrCreateScriptCache(klass, false, nullptr, 0);
    EXPECT_EQ(first, second);
    second->Retain();
    EXPECT_EQ(first, FindScriptCacheForClass(klass));
    EXPECT_EQ(3, first->GetReferenceCount());
    first->Release();
    EXPECT_EQ(first, FindScriptCacheForClass(klass));
    EXPECT_EQ(2, first->GetReferenceCount());
    second->Release();
    EXPECT_EQ(nullptr, FindScriptCacheForClass(klass));
    EXPECT_TRUE(m_Registry->m_ScriptCaches.empty());
}

// Without a script manager there is no class map to hold the reference a cache starts with: the
// cache goes with its last holder all the same.
TEST_F(MonoScriptCacheTest, WithoutTheClassMapACacheIsFreedWithItsLastHolder)
{
    static int s_FreedMarkers;
    static int s_Marker;
    s_FreedMarkers = 0;
    SetScriptSerializationRecordFreer([](void* record) {
        if (record == &s_Marker)
            ++s_FreedMarkers;
    });
    SetGlobalManager(kMonoManagerSlot, nullptr);
    MonoScriptCache* cache = GetOrCreateScriptCache(ScriptTestClass("PlainBehaviour"), false, nullptr, 0);
    ASSERT_NE(nullptr, cache);
    cache->serializationRecord = &s_Marker;
    cache->Retain();
    cache->Retain();
    EXPECT_EQ(nullptr, FindScriptCacheForClass(ScriptTestClass("PlainBehaviour")));
    cache->Release();
    EXPECT_EQ(0, s_FreedMarkers) << "a holder is left";
    cache->Release();
    EXPECT_EQ(1, s_FreedMarkers);
    SetGlobalManager(kMonoManagerSlot, m_Registry);
    SetScriptSerializationRecordFreer(nullptr);
}

TEST_F(MonoScriptCacheTest, OrdersFlagsAndRemoteMethodsComeFromTheClass)
{
    EXPECT_EQ(25, Build("OrderedBehaviour")->executionOrder);
    EXPECT_EQ(0, Build("PlainBehaviour")->executionOrder);
    MonoScriptCache* shared = Build("SharedStateMachine");
    EXPECT_EQ(kScriptTypeScriptableObject, shared->scriptType);
    EXPECT_TRUE(shared->isStateMachineBehaviour);
    EXPECT_TRUE(shared->sharedBetweenAnimators);
    EXPECT_FALSE(Build("Settings")->isStateMachineBehaviour);
    // A later script with an order of its own changes the shared order.
    EXPECT_EQ(-3, GetOrCreateScriptCache(ScriptTestClass("OrderedBehaviour"), false, nullptr, -3)->executionOrder);

    static std::vector<std::string> remote;
    remote.clear();
    SetRPCMethodHook([](const char* name) { remote.push_back(name); });
    Build("NetworkedBehaviour");
    SetRPCMethodHook(nullptr);
    std::sort(remote.begin(), remote.end());
    EXPECT_EQ((std::vector<std::string>{"Heal", "Hit"}), remote);
}

TEST(ScriptTypeMessages, EveryUnusableTypeHasItsTextAndTheUsableOnesNone)
{
    struct Case
    {
        int32_t type;
        const char* className;
        const char* text;
    };
    const Case kCases[] = {
        {-1, "Enemy", "The class named 'Enemy' is not yet initialized!"},
        {-2, "Enemy", "The class named 'Enemy' is not derived from MonoBehaviour or ScriptableObject!"},
        {-3, "", "The class named 'Unknown' does not exist!"},
        {-4, "Enemy", "The class named 'Enemy' is abstract. The script class can't be abstract!"},
        {-5, "Enemy", "The class named 'Enemy' is an interface. The script can't be an interface!"},
        {-6, "Enemy", "The class named 'Enemy' is generic. Generic MonoBehaviours are not supported!"},
        {-7, "Enemy", "The referenced script on this Behaviour is missing!"},
        {0, "Enemy", ""}, {1, "Enemy", ""}, {2, "Enemy", ""}, {-8, "Enemy", ""}, {3, "Enemy", ""},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.text, GetScriptTypeMessage(c.type, c.className));
        EXPECT_EQ(c.type >= 0 && c.type <= 2, IsValidScriptType(c.type));
    }
}

TEST(ScriptMessageNames, RegistrationsBeyondTheFixedEntriesOrWithoutACheckAreRefused)
{
    auto check = [](ScriptingMethod method, ScriptingClassPtr, Object*) { return method; };
    EXPECT_FALSE(RegisterScriptMessageMethod(29, check, "OnStateTooFar"));
    EXPECT_FALSE(RegisterScriptMessageMethod(-1, check, "OnStateBefore"));
    EXPECT_FALSE(RegisterScriptMessageMethod(22, nullptr, "OnStateEnter"));
    EXPECT_FALSE(RegisterScriptMessageMethod(22, check, nullptr));
    EXPECT_EQ(nullptr, GetScriptMessageName(22));
    EXPECT_EQ(nullptr, GetScriptMessageName(29));
    EXPECT_STREQ("OnDidApplyAnimationProperties", GetScriptMessageName(21));
    EXPECT_TRUE(RegisterScriptMessageMethod(28, check, "OnStateMachineExit"));
    EXPECT_STREQ("OnStateMachineExit", GetScriptMessageName(28));
}
} // namespace
