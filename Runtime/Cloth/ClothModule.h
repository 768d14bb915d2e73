#pragma once
// The cloth module: the one cloth scene all kit cloths live in (apart from the 3D physics scene),
// the interface object through which 3D physics and skinned meshes reach the module, and the cloth
// hook at player-loop position 71, which skins every renderer with a cloth, steps the scene once
// with the smoothed frame time and writes every cloth back.
//
// Main thread; the scene steps on the physics dispatcher while the main thread helps. The cloth
// mutex serialises a component's release of its kit cloth against the release of the scene.

#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <cstdint>

class Mutex;
class TypeRegistry;

class ClothModuleInterface final : public ClothInterface
{
public:
    PhysicsKit::KitClothScene* GetOrCreateClothScene() override;
    void SetGravity(const Vector3f& gravity) override;
    void ProcessSkinnedVertices(Cloth& cloth, const void* positions, const void* normals, const void* tangents,
                                int stride, int writeBackNow) override;
    void Initialize() override;
    void ForgetScene() override;
    void ReleaseScene() override;
    AABB GetWorldBounds(const Cloth& cloth) override;
};

// The module's registration for the player: the Cloth class, then the interface's creation and
// destruction and the bindings' registration on the global callback lists. Once per process.
void RegisterClothModule();
// The Cloth class alone, for programs with a registry of their own.
void RegisterClothClasses(TypeRegistry& registry);
void RegisterClothBindings();
void CreateClothModuleInterface();
void DestroyClothModuleInterface();

// The hook at position 71: nothing while rendering is off or the device is not ready.
void ClothUpdateHook();
// The smoothing, the cloth pass's skinning, the step (or the scene's release once it holds no
// cloth) and the commit of the skinned results; dt is the frame's delta time.
void UpdateClothScene(float dt);
// Steps the scene by the smoothed step while the engine plays and dt is positive, then fetches and
// writes back.
void SimulateClothScene(PhysicsKit::KitClothScene& scene, float dt);

// The module state, also for tests.
PhysicsKit::KitClothScene* GetClothScene();
float GetClothSmoothedStep();
void ResetClothSmoothedStep();
Mutex& GetClothMutex();
// The actor list of SimulateClothScene lives on the stack while 4n + 3 bytes (n pointers) fit.
bool ClothActorListFitsOnStack(uint32_t actorCount);

// The cloth random generator (xorshift128, process-wide).
uint32_t DrawClothRandom();
// A draw as a number in [0, 1).
float DrawClothRandomUnit();
void ResetClothRandom();
