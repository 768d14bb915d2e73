#pragma once
// A physics world over the real kit with the vehicle module published before the kit objects are
// made (so the scene's vehicle resources exist) and withdrawn after they go; the wheel class joins
// the physics classes and their message handlers.

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Physics/PhysicsRuntimeInterface.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Vehicles/VehicleModule.h"
#include "Runtime/Vehicles/WheelCollider.h"

namespace VehicleTesting
{
inline void AddWheelClassesForTests()
{
    AddCoreClassHookInstallerForTests(&Transform::InstallClassHooks);
    ObjectTestFixtures::AddTestClassRegistration(&RegisterVehicleClasses);
}
} // namespace VehicleTesting

class VehicleWorldTest : public PhysicsWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        InitializeWorldClasses();
        WheelCollider::InitializeClass();
        GetMessageTable().ResolveHandlers();
    }

    void SetUp() override
    {
        CreateVehicleRegistryContainers();
        InitializeVehicleModule();
        PhysicsWorldTest::SetUp();
    }
    void TearDown() override
    {
        PhysicsWorldTest::TearDown();
        CleanupVehicleModule();
        DestroyVehicleRegistryContainers();
    }

    GameObject& MakeObject(const char* name, const Vector3f& position, const char* first = nullptr,
                           const char* second = nullptr)
    {
        GameObject* object = Keep(CreateGameObjectWithComponents(name, "Transform", first, second, nullptr));
        TransformOf(*object)->SetPosition(position);
        return *object;
    }
    // A child with a wheel under parent (not kept: it goes with its root); the wheel joins after the
    // child is placed, so it attaches at once.
    WheelCollider& AddWheel(GameObject& parent, const Vector3f& localPosition)
    {
        GameObject* child = CreateGameObjectWithComponents("Wheel", "Transform", nullptr);
        Transform* transform = TransformOf(*child);
        transform->SetParent(TransformOf(parent), KeepLocalPose);
        transform->SetLocalPosition(localPosition);
        return *static_cast<WheelCollider*>(AddComponentByName(*child, "WheelCollider", nullptr));
    }
    static Rigidbody& BodyOf(GameObject& object)
    {
        return *static_cast<Rigidbody*>(object.FindComponentOfType(g_RigidbodyClassRecord));
    }
};
