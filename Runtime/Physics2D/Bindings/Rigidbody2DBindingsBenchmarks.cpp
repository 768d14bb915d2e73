// 10^6 get and set pairs of a 2D body's mass from C#, beside the anchor of 10^6 pairs of test
// internal calls of the same shapes that resolve the same body from its wrapper and call its mass
// getter and setter directly; and 10^6 pairs of Physics2D.gravity beside test internal calls of the
// same shapes calling the settings' gravity getter and setter directly (goal: within 1.2 times).

// goal BM_Script_Rigidbody2DMassGetSetPairs <= 1.2 x BM_Script_DirectMassInternalCallPairs
// goal BM_Script_Physics2DGravityGetSetPairs <= 1.2 x BM_Script_DirectGravityInternalCallPairs

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptingBenchmarkStartup.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Physics2D/Physics2DModuleRegistration.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/MonoTestDataFolder.h"

#include <benchmark/benchmark.h>

namespace Physics2DBench
{
void StartPhysics2DOnce();
}

namespace Rigidbody2DBindingsBench
{
constexpr int kPairsPerRun = 1000000;

float AnchorGetMass(ScriptingObject* body)
{
    return NativeObjectOrRaise<Rigidbody2D>(body).GetMass();
}

void AnchorSetMass(ScriptingObject* body, float mass)
{
    NativeObjectOrRaise<Rigidbody2D>(body).SetMass(mass);
}

void AnchorGetGravity(Vector2f* value)
{
    *value = GetPhysics2DSettings()->GetGravity();
}

void AnchorSetGravity(const Vector2f* value)
{
    const Vector2f gravity = *value;
    GetPhysics2DSettings()->SetGravity(gravity);
}

struct World
{
    bool ready = false;
    GameObject* gameObject = nullptr;
    ScriptingObjectPtr body = nullptr;
};

// The 2D world, the runtime with the tests' scripts and the area's bindings, then one dynamic body
// with a box on a game object, and its wrapper.
World& GetWorld()
{
    static World world = []() {
        World made;
        Physics2DBench::StartPhysics2DOnce();
        if (!ScriptingBenchmarkStartup::LoadRuntime(MonoTestDataFolder(), std::string(),
                                                    "../Physics2D/Physics2DScripts.dll"))
            return made;
        RegisterPhysics2DBindings();
        RegisterInternalCall("ZanthTests.Rigidbody2DBenchAnchor::GetMass", reinterpret_cast<const void*>(&AnchorGetMass));
        RegisterInternalCall("ZanthTests.Rigidbody2DBenchAnchor::SetMass", reinterpret_cast<const void*>(&AnchorSetMass));
        RegisterInternalCall("ZanthTests.Physics2DGravityBenchAnchor::GetGravity",
                             reinterpret_cast<const void*>(&AnchorGetGravity));
        RegisterInternalCall("ZanthTests.Physics2DGravityBenchAnchor::SetGravity",
                             reinterpret_cast<const void*>(&AnchorSetGravity));
        GameObject* gameObject = CreateGameObjectWithComponents("Bench", "Transform", "Rigidbody2D", "BoxCollider2D", nullptr);
        Object* body = gameObject != nullptr ? gameObject->FindComponentOfType(g_Rigidbody2DClassRecord) : nullptr;
        made.gameObject = gameObject;
        made.body = body != nullptr ? GetManagedWrapper(body) : nullptr;
        made.ready = made.body != nullptr;
        return made;
    }();
    return world;
}

// The body stands in the module's world only while a row of these runs: the world is shared by every
// row of the program, and the step rows time their own scene in it.
class BodyInWorld
{
public:
    explicit BodyInWorld(World& world) : m_World(world)
    {
        if (m_World.gameObject != nullptr)
            m_World.gameObject->SetActive(true);
    }
    ~BodyInWorld()
    {
        if (m_World.gameObject != nullptr)
            m_World.gameObject->SetActive(false);
    }
    BodyInWorld(const BodyInWorld&) = delete;
    BodyInWorld& operator=(const BodyInWorld&) = delete;

private:
    World& m_World;
};

// The class's loop of pairs, given the body first when it takes one.
void RunPairs(benchmark::State& state, const char* className, const char* loop, bool takesBody)
{
    World& world = GetWorld();
    const BodyInWorld inWorld(world);
    ScriptingClassPtr klass =
        world.ready ? ScriptingFindClass("Physics2DScripts.dll", "ZanthTests", className) : nullptr;
    ScriptingMethod method = klass != nullptr ? ScriptingFindMethod(klass, loop, takesBody ? 2 : 1) : ScriptingMethod();
    if (method.IsNull())
    {
        state.SkipWithError("the runtime, the body or the script loop could not be made");
        return;
    }
    auto run = [&]() {
        ManagedMethodCall call;
        call.Init(method);
        if (takesBody)
            call.arguments.AddObject(world.body);
        call.arguments.AddInt(kPairsPerRun);
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(call.Invoke(exception));
    };
    // Compiles the loop and what it calls before the clock starts.
    run();
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * kPairsPerRun);
}

void RunMassPairs(benchmark::State& state, const char* className)
{
    RunPairs(state, className, "MassPairs", true);
}

void BM_Script_Rigidbody2DMassGetSetPairs(benchmark::State& state)
{
    RunMassPairs(state, "Rigidbody2DBenchCalls");
}
BENCHMARK(BM_Script_Rigidbody2DMassGetSetPairs)->Unit(benchmark::kMillisecond);

void BM_Script_DirectMassInternalCallPairs(benchmark::State& state)
{
    RunMassPairs(state, "Rigidbody2DBenchAnchor");
}
BENCHMARK(BM_Script_DirectMassInternalCallPairs)->Unit(benchmark::kMillisecond);

void BM_Script_Physics2DGravityGetSetPairs(benchmark::State& state)
{
    RunPairs(state, "Physics2DGravityBenchCalls", "GravityPairs", false);
}
BENCHMARK(BM_Script_Physics2DGravityGetSetPairs)->Unit(benchmark::kMillisecond);

void BM_Script_DirectGravityInternalCallPairs(benchmark::State& state)
{
    RunPairs(state, "Physics2DGravityBenchAnchor", "GravityPairs", false);
}
BENCHMARK(BM_Script_DirectGravityInternalCallPairs)->Unit(benchmark::kMillisecond);
} // namespace Rigidbody2DBindingsBench
