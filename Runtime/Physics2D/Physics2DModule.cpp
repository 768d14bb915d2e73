#include "Runtime/Physics2D/Physics2DModule.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/Physics2DContactFilter.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"

#include <new>

namespace Physics2DModuleDetail
{
struct Physics2DModuleState
{
    Physics2DInterface* moduleInterface = nullptr;
    b2World* world = nullptr;
    b2Body* groundBody = nullptr;
    Physics2DContactFilter contactFilter;
    ContactTracker2D contactTracker;
};

constinit Physics2DModuleState* g_Module = nullptr;

void DestroyWorld(Physics2DModuleState& state)
{
    if (state.world == nullptr)
        return;
    if (state.groundBody != nullptr)
        state.world->DestroyBody(state.groundBody);
    state.groundBody = nullptr;
    state.world->~b2World();
    FreeWithLabel(state.world, kMemPhysics2D);
    state.world = nullptr;
}
} // namespace Physics2DModuleDetail

using namespace Physics2DModuleDetail;

b2World* GetPhysics2DWorld()
{
    return g_Module->world;
}

b2Body* GetPhysics2DGroundBody()
{
    return g_Module->groundBody;
}

PhysicsManager2D* GetPhysicsManager2D()
{
    return static_cast<PhysicsManager2D*>(g_Module->moduleInterface);
}

ContactTracker2D* GetContactTracker2D()
{
    return g_Module != nullptr ? &g_Module->contactTracker : nullptr;
}

bool IsPhysics2DModuleInitialized()
{
    return g_Module != nullptr && g_Module->world != nullptr;
}

void CreatePhysics2DWorld(const Vector2f& gravity)
{
    void* storage = NewWithLabel(sizeof(b2World), kMemPhysics2D, 16, __FILE__, __LINE__);
    b2World* world = new (storage) b2World(b2Vec2(gravity.x, gravity.y));
    g_Module->world = world;
    world->SetContactFilter(&g_Module->contactFilter);
    world->SetContactListener(&g_Module->contactTracker);
    b2BodyDef ground;
    ground.type = b2_staticBody;
    ground.allowSleep = true;
    ground.awake = false;
    ground.active = true;
    ground.userData = nullptr;
    ground.gravityScale = 1.0f;
    g_Module->groundBody = world->CreateBody(&ground);
}

void InitializePhysics2DModule()
{
    if (g_Module != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(Physics2DModuleState), kMemPhysics, 16, __FILE__, __LINE__);
    g_Module = new (storage) Physics2DModuleState();
    g_Module->moduleInterface = GetPhysics2DInterface();
    InstallRigidbody2DOwnerHooks();
    CreatePhysics2DWorld(Vector2f(0.0f, -9.81f));
    SetPlayerLoopHook(kPhysics2DFixedUpdatePosition, &Physics2DFixedUpdateHook);
    SetPlayerLoopHook(kPhysics2DInterpolationPosition, &Physics2DInterpolationHook);
}

void CleanupPhysics2DModule()
{
    if (g_Module == nullptr)
        return;
    if (GetPlayerLoopHook(kPhysics2DFixedUpdatePosition) == &Physics2DFixedUpdateHook)
        SetPlayerLoopHook(kPhysics2DFixedUpdatePosition, nullptr);
    if (GetPlayerLoopHook(kPhysics2DInterpolationPosition) == &Physics2DInterpolationHook)
        SetPlayerLoopHook(kPhysics2DInterpolationPosition, nullptr);
    DestroyWorld(*g_Module);
    g_Module->moduleInterface = nullptr;
    g_Module->~Physics2DModuleState();
    FreeWithLabel(g_Module, kMemPhysics);
    g_Module = nullptr;
}

void RecreatePhysics2DWorldIfEmpty()
{
    if (!IsPhysics2DModuleInitialized())
        return;
    b2World* world = g_Module->world;
    b2Body* ground = g_Module->groundBody;
    if (world->GetBodyCount() >= 2 || world->GetJointCount() != 0)
        return;
    if (ground != nullptr && (ground->GetFixtureList() != nullptr || ground->GetJointList() != nullptr))
        return;
    DestroyWorld(*g_Module);
    const Physics2DSettings* settings = GetPhysics2DSettings();
    CreatePhysics2DWorld(settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f));
}

void CreatePhysicsManager2D()
{
    if (GetPhysics2DInterface() != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(PhysicsManager2D), kMemPhysics2D, 16, __FILE__, __LINE__);
    SetPhysics2DInterface(new (storage) PhysicsManager2D());
    if (g_Module != nullptr)
        g_Module->moduleInterface = GetPhysics2DInterface();
}

void DestroyPhysicsManager2D()
{
    Physics2DInterface* manager = GetPhysics2DInterface();
    if (manager == nullptr)
        return;
    SetPhysics2DInterface(nullptr);
    if (g_Module != nullptr)
        g_Module->moduleInterface = nullptr;
    manager->~Physics2DInterface();
    FreeWithLabel(manager, kMemPhysics2D);
}

void Physics2DFixedUpdateHook()
{
    if (!QueryWorldPlayingThisFrame())
        return;
    if (Physics2DInterface* manager = GetPhysics2DInterface())
        manager->Simulate();
}

void Physics2DInterpolationHook()
{
    if (!QueryWorldPlayingThisFrame())
        return;
    if (Physics2DInterface* manager = GetPhysics2DInterface())
        manager->Interpolate();
}
