#include "Runtime/Startup/CallbackList.h"

#include "Runtime/Startup/CallbackHolder.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Startup/StaticObjectHolder.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

namespace
{
std::string& CallbackTrace()
{
    static std::string trace;
    return trace;
}

void TraceF(int value)
{
    CallbackTrace() += "f" + std::to_string(value) + " ";
}
void TraceG(int value)
{
    CallbackTrace() += "g" + std::to_string(value) + " ";
}
void TraceWithUserData(void* userData, int value)
{
    CallbackTrace() += std::string(static_cast<const char*>(userData)) + std::to_string(value) + " ";
}

std::string InvokeAndTrace(const CallbackList<int>& list, int value)
{
    CallbackTrace().clear();
    list.Invoke(value);
    return CallbackTrace();
}

TEST(CallbackList, SixtyFifthRegistrationIsRefusedWithTheMessage)
{
    CallbackList<int> list;
    LogCapture capture;
    for (int i = 0; i < 64; ++i)
        list.Register(&TraceF);
    EXPECT_EQ(64u, list.GetCount());
    EXPECT_TRUE(capture.Entries().empty());

    list.Register(&TraceG);
    list.Register(&TraceWithUserData, nullptr);
    EXPECT_EQ(64u, list.GetCount());
    EXPECT_FALSE(list.IsRegistered(&TraceG));
    std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("Callback registration failed. Increase kMaxCallback.", entries[0].message);
    EXPECT_EQ(0x11u, entries[0].mode);
    EXPECT_EQ("", entries[0].file);
    EXPECT_EQ(99, entries[0].line);

    std::string expected;
    for (int i = 0; i < 64; ++i)
        expected += "f5 ";
    EXPECT_EQ(expected, InvokeAndTrace(list, 5));
}

TEST(CallbackList, UnregisterRemovesTheFirstMatchAndKeepsTheOrder)
{
    CallbackList<int> list;
    list.Register(&TraceF);
    list.Register(&TraceG);
    list.Register(&TraceF);
    list.Unregister(&TraceF);
    EXPECT_EQ(2u, list.GetCount());
    EXPECT_EQ("g1 f1 ", InvokeAndTrace(list, 1));
    list.Unregister(&TraceF);
    list.Unregister(&TraceF);
    EXPECT_EQ("g1 ", InvokeAndTrace(list, 1));
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ("", InvokeAndTrace(list, 1));
}

TEST(CallbackList, UserDataDecidesWhichEntryAnUnregisterMatches)
{
    static char u[] = "u";
    static char v[] = "v";
    {
        CallbackList<int> list;
        list.Register(&TraceWithUserData, u);
        EXPECT_TRUE(list.IsRegistered(&TraceWithUserData, u));
        EXPECT_FALSE(list.IsRegistered(&TraceWithUserData, v));
        EXPECT_FALSE(list.IsRegistered(&TraceWithUserData, nullptr));
        list.Unregister(&TraceWithUserData, v);
        list.Unregister(&TraceWithUserData, nullptr);
        EXPECT_EQ("u2 ", InvokeAndTrace(list, 2));
        list.Unregister(&TraceWithUserData, u);
        EXPECT_TRUE(list.IsEmpty());
    }
    {
        // Registered with null user data: the unregister without user data (null) removes it.
        CallbackList<int> list;
        list.Register(&TraceWithUserData, nullptr);
        list.Register(&TraceWithUserData, u);
        list.Unregister(&TraceWithUserData, nullptr);
        EXPECT_EQ(1u, list.GetCount());
        EXPECT_EQ("u3 ", InvokeAndTrace(list, 3));
        list.Unregister(&TraceWithUserData, nullptr);
        EXPECT_EQ(1u, list.GetCount());
    }
}

CallbackList<int>* g_ListThatGrows = nullptr;
void RegisterAnotherWhileInvoked(int value)
{
    TraceF(value);
    g_ListThatGrows->Register(&TraceG);
}

TEST(CallbackList, EntryRegisteredDuringAWalkIsCalledInTheSameWalk)
{
    CallbackList<int> list;
    g_ListThatGrows = &list;
    list.Register(&RegisterAnotherWhileInvoked);
    EXPECT_EQ("f4 g4 ", InvokeAndTrace(list, 4));
    g_ListThatGrows = nullptr;
}

// Plug-ins may register a null callback: the walk steps over it and calls the entries around it.
TEST(CallbackList, ANullEntryIsSkippedAndTheOthersAreCalled)
{
    static char tag[] = "tag";
    CallbackList<int> list;
    list.Register(&TraceF);
    list.Register(static_cast<CallbackList<int>::Function>(nullptr));
    list.Register(static_cast<CallbackList<int>::FunctionWithUserData>(nullptr), tag);
    list.Register(&TraceG);
    EXPECT_EQ(4u, list.GetCount());
    EXPECT_EQ("f2 g2 ", InvokeAndTrace(list, 2));
}

TEST(CallbackList, UserDataIsPassedFirst)
{
    static char tag[] = "tag";
    CallbackList<int> list;
    list.Register(&TraceF);
    list.Register(&TraceWithUserData, tag);
    EXPECT_EQ("f9 tag9 ", InvokeAndTrace(list, 9));
}

TEST(EngineCallbackLists, TableIsEmptyAndCountsAreZeroAtStart)
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    EXPECT_EQ(&lists, &GetEngineCallbackLists());
    EXPECT_EQ(0u, lists.levelWasLoaded.GetCount());
    EXPECT_EQ(0u, lists.logMessage.GetCount());
    EXPECT_EQ(0u, lists.graphicsDeviceEvent.GetCount());
    // The lists lie at their fixed indices: the table is 51 lists of one layout, back to back.
    const char* base = reinterpret_cast<const char*>(&lists);
    EXPECT_EQ(46 * sizeof(CallbackList<>), static_cast<size_t>(reinterpret_cast<const char*>(&lists.logMessage) - base));
    EXPECT_EQ(45 * sizeof(CallbackList<>),
              static_cast<size_t>(reinterpret_cast<const char*>(&lists.rendererTypeCallbacks[9]) - base));
}

int g_ModulesRegisteredCalls = 0;
GlobalCallbacks* g_ModulesRegisteredArgument = nullptr;
int g_ModuleEntryInits = 0;

// In a child: the modules stay initialised, and the table entry and the list's callback stay
// registered, for the rest of the process that ran them.
TEST(GlobalCallbacks, InitializeModulesOnceRunsTheTableAndListThreeOnce)
{
    ChildProcessResult child = RunInChildProcess([] {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        const bool same = &callbacks == &GetGlobalCallbacks();
        const int initialisedBefore = callbacks.modulesInitialized;
        callbacks.modulesRegistered.Register([](GlobalCallbacks* registered) {
            ++g_ModulesRegisteredCalls;
            g_ModulesRegisteredArgument = registered;
        });
        RegisterRuntimeInitCleanup([](void*) { ++g_ModuleEntryInits; }, nullptr, 0, nullptr);

        callbacks.InitializeModulesOnce();
        callbacks.InitializeModulesOnce();
        GetGlobalCallbacks().InitializeModulesOnce();

        printf("same %d, before %d, registered calls %d with the object %d, entry inits %d, after %d", same ? 1 : 0,
               initialisedBefore, g_ModulesRegisteredCalls, g_ModulesRegisteredArgument == &callbacks ? 1 : 0,
               g_ModuleEntryInits, callbacks.modulesInitialized);
    });
    EXPECT_EQ("same 1, before 0, registered calls 1 with the object 1, entry inits 1, after 1", child.standardOutput);
}

TEST(GlobalCallbacks, RuntimeCleanupFreesTheObjectAndTheNextUseMakesAFreshOne)
{
    ChildProcessResult child = RunInChildProcess([] {
        GetGlobalCallbacks().moduleInitialize.Register([] {});
        GetGlobalCallbacks().modulesInitialized = 1;
        ExecuteRuntimeCleanups();
        printf("%u %d", GetGlobalCallbacks().moduleInitialize.GetCount(), GetGlobalCallbacks().modulesInitialized);
    });
    EXPECT_EQ("0 0", child.standardOutput);
}

TEST(GlobalCallbacks, ModuleRegistrationsRunInTheOrderAddedOnceEach)
{
    ChildProcessResult child = RunInChildProcess([] {
        // The forked child inherits whether the parent's earlier tests registered the modules.
        GetGlobalCallbacks().modulesInitialized = 0;
        static std::string order;
        const ModuleRegistrationFunction first = [] { order += 'a'; };
        const ModuleRegistrationFunction second = [] { order += 'b'; };
        bool added = AddModuleRegistration(second) && AddModuleRegistration(first) && AddModuleRegistration(second) &&
                     AddModuleRegistration(nullptr);
        RegisterAllModules();
        // Thirty places are left: the last filler is refused.
        static int filler = 0;
        const auto fillers = []<int... N>(std::integer_sequence<int, N...>) {
            return std::array<ModuleRegistrationFunction, sizeof...(N)>{[] { filler += N + 1; }...};
        }(std::make_integer_sequence<int, 31>());
        int accepted = 0;
        for (ModuleRegistrationFunction function : fillers)
            accepted += AddModuleRegistration(function) ? 1 : 0;
        RegisterAllModules();
        printf("%d %s %d %d", added ? 1 : 0, order.c_str(), accepted, filler);
    });
    EXPECT_EQ("1 baba 30 465", child.standardOutput);
}

// A test program's object-model environment can register the modules before the player adds its
// own: those added later must still register, once each.
TEST(GlobalCallbacks, AModuleAddedAfterTheModulesRegisteredRunsAtOnceAndOnlyOnce)
{
    ChildProcessResult child = RunInChildProcess([] {
        GetGlobalCallbacks().modulesInitialized = 0;
        static std::string order;
        const ModuleRegistrationFunction early = [] { order += 'e'; };
        const ModuleRegistrationFunction late = [] { order += 'l'; };
        AddModuleRegistration(early);
        GetGlobalCallbacks().InitializeModulesOnce();
        order += '|';
        const bool added = AddModuleRegistration(late);
        AddModuleRegistration(late);
        AddModuleRegistration(early);
        GetGlobalCallbacks().InitializeModulesOnce();
        printf("%d %s", added ? 1 : 0, order.c_str());
    });
    EXPECT_EQ("1 e|l", child.standardOutput);
}

int g_HeldObjectsAlive = 0;
struct alignas(64) HeldObject
{
    HeldObject() { ++g_HeldObjectsAlive; }
    ~HeldObject() { --g_HeldObjectsAlive; }
    int value = 11;
};

TEST(StaticObjectHolder, InitCreatesUnderTheAlignmentAndCleanupLeavesItNull)
{
    StaticObjectHolder holder = {nullptr, kMemManager, 64, "Area", "Object"};
    StaticObjectHolderCleanup<HeldObject>(&holder);
    EXPECT_EQ(nullptr, holder.object);

    StaticObjectHolderInit<HeldObject>(&holder);
    ASSERT_NE(nullptr, holder.object);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(holder.object) % 64);
    EXPECT_EQ(1, g_HeldObjectsAlive);
    HeldObject* first = static_cast<HeldObject*>(holder.object);
    EXPECT_EQ(first, StaticObjectHolderGetOrCreate<HeldObject>(holder));
    EXPECT_EQ(11, first->value);

    StaticObjectHolderCleanup<HeldObject>(&holder);
    EXPECT_EQ(nullptr, holder.object);
    EXPECT_EQ(0, g_HeldObjectsAlive);
    StaticObjectHolderCleanup<HeldObject>(&holder);
    EXPECT_EQ(0, g_HeldObjectsAlive);
}

struct HolderTrace
{
    int callbacks = 0;
    int cleanups = 0;
    Object* lastObject = nullptr;
};
Object* const kResolvedObject = reinterpret_cast<Object*>(uintptr_t(0x1000));

// Answers ids 1 and 7, and 0 as well: a holder must never ask for 0, which stands for no object.
Object* ResolveInstancesZeroOneAndSeven(int instanceID)
{
    return instanceID == 0 || instanceID == 1 || instanceID == 7 ? kResolvedObject : nullptr;
}

void CountHolderCallback(Object* object, void* userData)
{
    HolderTrace* trace = static_cast<HolderTrace*>(userData);
    ++trace->callbacks;
    trace->lastObject = object;
}

void CountHolderCleanup(void* userData)
{
    ++static_cast<HolderTrace*>(userData)->cleanups;
}

TEST(CallbackHolder, CancelRunsTheCleanupOnceAndNeverTheCallback)
{
    HolderTrace trace;
    CallbackHolder holder;
    holder.Set(&CountHolderCallback, 7, &trace, &CountHolderCleanup);
    EXPECT_TRUE(holder.IsSet());
    holder.Cancel();
    holder.Cancel();
    holder.Invoke();
    EXPECT_FALSE(holder.IsSet());
    EXPECT_EQ(0, trace.callbacks);
    EXPECT_EQ(1, trace.cleanups);
}

TEST(CallbackHolder, InvokeCallsWithTheResolvedObjectOrSkipsToTheCleanup)
{
    CallbackHolder::SetObjectResolver(&ResolveInstancesZeroOneAndSeven);
    struct Case
    {
        int instanceID;
        int callbacks;
    };
    const Case cases[] = {{7, 1}, {1, 1}, {8, 0}, {0, 0}};
    for (const Case& c : cases)
    {
        HolderTrace trace;
        CallbackHolder holder;
        holder.Set(&CountHolderCallback, c.instanceID, &trace, &CountHolderCleanup);
        holder.Invoke();
        holder.Invoke();
        EXPECT_EQ(c.callbacks, trace.callbacks) << c.instanceID;
        EXPECT_EQ(c.callbacks == 1 ? kResolvedObject : nullptr, trace.lastObject) << c.instanceID;
        EXPECT_EQ(1, trace.cleanups) << c.instanceID;
    }
    CallbackHolder::SetObjectResolver(nullptr);

    HolderTrace trace;
    CallbackHolder holder;
    holder.Set(&CountHolderCallback, 7, &trace, nullptr);
    holder.Invoke();
    EXPECT_EQ(0, trace.callbacks);
    EXPECT_FALSE(holder.IsSet());
}
}
