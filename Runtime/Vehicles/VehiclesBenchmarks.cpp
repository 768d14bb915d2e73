// The wheels' hot paths beside their anchors: SimulateVehicles for 100 four-wheel cars resting on a
// ground box (the stamps, 400 suspension rays through the module's pre-filter, five sub-steps of
// suspension, tire model and impulses) beside the same rays through Bullet's rayTest with the same
// per-shape filter and the same formulas and impulses as one plain loop; and the tire model a
// million times beside its formulas inlined.

// goal BM_SimulateVehicles <= 1.5 x BM_BulletRayTestWheels
// goal BM_WheelColliderTireShader <= 1.5 x BM_TireFormulasInlined

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Vehicles/VehicleModule.h"
#include "Runtime/Vehicles/WheelCollider.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kCars = 100;
constexpr int kSubSteps = 5;
constexpr float kStep = 0.02f;
const Vector3f kWheelPlaces[4] = {Vector3f(-0.8f, -0.2f, 1.4f), Vector3f(0.8f, -0.2f, 1.4f),
                                  Vector3f(-0.8f, -0.2f, -1.4f), Vector3f(0.8f, -0.2f, -1.4f)};

// A row of cars, 4 apart, whose wheels rest on the ground's top at y 0.
Vector3f CarPosition(int i)
{
    return Vector3f(float(i % 10) * 4.0f, 0.7f, float(i / 10) * 6.0f);
}

void StartWheelWorldOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ExecuteRuntimeInitializations();
    Transform::InstallClassHooks();
    RegisterCoreClasses();
    RegisterPhysicsClasses(*GetTypeRegistry());
    RegisterVehicleClasses(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
    GameObject::InitializeClass();
    MessageTable& table = GetMessageTable();
    table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    Transform::InitializeClass();
    Collider::InitializeClass();
    Rigidbody::InitializeClass();
    WheelCollider::InitializeClass();
    table.ResolveHandlers();
    CreatePhysicsKitCallbacks();
    CreateVehicleRegistryContainers();
    InitializeVehicleModule();
    PhysicsManager::InitializeClass();
    PhysicsManager* manager = static_cast<PhysicsManager*>(
        Object::CreateByFactory(&g_PhysicsManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    manager->ResetToDefaults();
    SetGlobalManager(kPhysicsManagerSlot, manager);

    GameObject* ground = CreateGameObjectWithComponents("Ground", "Transform", "BoxCollider", nullptr);
    static_cast<Transform*>(ground->GetTransformComponent())->SetPosition(Vector3f(18, -0.5f, 27));
    static_cast<BoxCollider*>(ground->FindComponentOfType(g_BoxColliderClassRecord))->SetSize(Vector3f(200, 1, 200));
    for (int i = 0; i < kCars; ++i)
    {
        GameObject* car = CreateGameObjectWithComponents("Car", "Transform", "BoxCollider", "Rigidbody", nullptr);
        static_cast<Transform*>(car->GetTransformComponent())->SetPosition(CarPosition(i));
        static_cast<BoxCollider*>(car->FindComponentOfType(g_BoxColliderClassRecord))->SetSize(Vector3f(2, 0.5f, 4));
        static_cast<Rigidbody*>(car->FindComponentOfType(g_RigidbodyClassRecord))->SetMass(1500.0f);
        for (const Vector3f& place : kWheelPlaces)
        {
            GameObject* wheel = CreateGameObjectWithComponents("Wheel", "Transform", nullptr);
            Transform* transform = static_cast<Transform*>(wheel->GetTransformComponent());
            transform->SetParent(static_cast<Transform*>(car->GetTransformComponent()), KeepLocalPose);
            transform->SetLocalPosition(place);
            static_cast<WheelCollider*>(AddComponentByName(*wheel, "WheelCollider", nullptr))->SetRadius(0.35f);
        }
    }
}

void BM_SimulateVehicles(benchmark::State& state)
{
    StartWheelWorldOnce();
    for (auto _ : state)
        SimulateVehicles(kStep);
    state.SetItemsProcessed(state.iterations() * kCars * 4);
    // The wheels must stand on the ground for the figure to mean anything.
    int grounded = 0;
    const VehicleRegistry& registry = GetVehicleRegistry();
    for (const PhysicsKit::KitVehicleWheelQueryResult& pair : *registry.m_VehicleWheelQueryResults)
        for (uint32_t i = 0; i < pair.nbWheelQueryResults; ++i)
            grounded += pair.wheelQueryResults[i].isInAir ? 0 : 1;
    state.counters["grounded"] = grounded;
}
BENCHMARK(BM_SimulateVehicles)->Unit(benchmark::kMicrosecond);

// ---- The anchor: the same cars in a plain Bullet world ------------------------------------------

struct AnchorWheel
{
    btVector3 offset;
    PhysicsKit::KitFilterData filter;
    float omega = 0.0f;
    bool hit = false;
    float distance = 0.0f;
    btVector3 normal;
};

struct AnchorCar
{
    std::unique_ptr<btRigidBody> body;
    PhysicsKit::KitFilterData filter;
    AnchorWheel wheels[4];
};

// The filter words every collision object carries, read by the same pre-filter.
struct AnchorObjectData
{
    PhysicsKit::KitFilterData filter;
};

struct FilteredClosestRay : btCollisionWorld::ClosestRayResultCallback
{
    FilteredClosestRay(const btVector3& from, const btVector3& to, const PhysicsKit::KitFilterData& wheel)
        : ClosestRayResultCallback(from, to), m_Wheel(wheel)
    {
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const AnchorObjectData* data = static_cast<const AnchorObjectData*>(object->getUserPointer());
        uint16_t flags = 0;
        return WheelRaycastPreFilter(m_Wheel, data->filter, nullptr, 0, flags) != PhysicsKit::kHitNone;
    }
    PhysicsKit::KitFilterData m_Wheel;
};

struct AnchorWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape groundShape{btVector3(100, 0.5f, 100)};
    btBoxShape carShape{btVector3(1, 0.25f, 2)};
    std::unique_ptr<btRigidBody> ground;
    AnchorObjectData groundData;
    std::vector<AnchorCar> cars;
    std::vector<AnchorObjectData> carData;
    int m_Grounded = 0;

    AnchorWorld()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        ground = std::make_unique<btRigidBody>(0.0f, nullptr, &groundShape);
        ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(18, -0.5f, 27)));
        groundData.filter = PhysicsKit::KitFilterData{0, 1, 0, 0};
        ground->setUserPointer(&groundData);
        world.addRigidBody(ground.get());
        cars.resize(kCars);
        carData.resize(kCars);
        btVector3 inertia;
        carShape.calculateLocalInertia(1500.0f, inertia);
        for (int i = 0; i < kCars; ++i)
        {
            AnchorCar& car = cars[i];
            car.body = std::make_unique<btRigidBody>(1500.0f, nullptr, &carShape, inertia);
            const Vector3f position = CarPosition(i);
            car.body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(position.x, position.y, position.z)));
            car.body->setActivationState(DISABLE_DEACTIVATION);
            carData[i].filter = PhysicsKit::KitFilterData{0, uint32_t(2 + i), uint32_t(i + 1) << 16, 0};
            car.body->setUserPointer(&carData[i]);
            world.addRigidBody(car.body.get());
            for (int w = 0; w < 4; ++w)
            {
                const Vector3f& p = kWheelPlaces[w];
                car.wheels[w].offset = btVector3(p.x, p.y - 0.15f, p.z);
                car.wheels[w].filter = PhysicsKit::KitFilterData{0, uint32_t(1000 + i * 4 + w), uint32_t(i + 1) << 16, 0};
            }
        }
        world.updateAabbs();
    }

    void Step()
    {
        const float radius = 0.35f, compression = 0.15f, droop = 0.15f, spring = 35000.0f, damper = 4500.0f;
        const float sprung = 375.0f, inertia = 0.5f * 20.0f * radius * radius, gravity = 9.81f;
        const float dt = kStep / float(kSubSteps);
        for (AnchorCar& car : cars)
        {
            btRigidBody& body = *car.body;
            const btTransform& pose = body.getWorldTransform();
            const btVector3 down = quatRotate(pose.getRotation(), btVector3(0, -1, 0));
            for (AnchorWheel& wheel : car.wheels)
            {
                const btVector3 from = pose * wheel.offset - down * (compression + radius);
                const btVector3 to = from + down * (compression + droop + 2.0f * radius);
                FilteredClosestRay ray(from, to, wheel.filter);
                world.rayTest(from, to, ray);
                wheel.hit = ray.hasHit();
                wheel.distance = ray.m_closestHitFraction * (compression + droop + 2.0f * radius);
                wheel.normal = ray.m_hitNormalWorld;
                m_Grounded += wheel.hit ? 1 : 0;
            }
            WheelFrictionCurve forward, sideways;
            forward.SetPreset(WheelFrictionCurve::kForwardPreset);
            sideways.SetPreset(WheelFrictionCurve::kSidewaysPreset);
            for (int subStep = 0; subStep < kSubSteps; ++subStep)
            {
                for (AnchorWheel& wheel : car.wheels)
                {
                    if (!wheel.hit)
                        continue;
                    const float jounce = std::fmin(compression + 2.0f * radius - wheel.distance, compression);
                    const btVector3 point = pose * wheel.offset + down * (radius - jounce);
                    const btVector3 arm = point - body.getCenterOfMassPosition();
                    const btVector3 velocity = body.getLinearVelocity() + body.getAngularVelocity().cross(arm);
                    const float force = std::fmax(0.0f, sprung * gravity + spring * jounce + damper * velocity.dot(down));
                    body.applyImpulse(down * (-force * dt), arm);
                    const btVector3 ahead = quatRotate(pose.getRotation(), btVector3(0, 0, 1));
                    const btVector3 longitudinal = (ahead - wheel.normal * ahead.dot(wheel.normal)).normalized();
                    const btVector3 lateral = wheel.normal.cross(longitudinal);
                    const btVector3 contact = body.getLinearVelocity() + body.getAngularVelocity().cross(arm);
                    const float longSpeed = contact.dot(longitudinal), latSpeed = contact.dot(lateral);
                    const float wheelSpeed = wheel.omega * radius;
                    const float denominator = std::fmax(std::fmax(std::fabs(longSpeed), std::fabs(wheelSpeed)), 4.0f);
                    const float longSlip = (wheelSpeed - longSpeed) / denominator;
                    const float latSlip = std::atan2(latSpeed, std::fabs(longSpeed) + 1e-3f);
                    const float l = (longSlip >= 0 ? 1.0f : -1.0f) * EvaluateWheelFrictionCurve(forward, std::fabs(longSlip));
                    const float s = -((latSlip >= 0 ? 1.0f : -1.0f) * EvaluateWheelFrictionCurve(sideways, std::fabs(latSlip)));
                    const float q = l * l + s * s;
                    float longForce = force * l, latForce = force * s;
                    if (q > 1.0f)
                    {
                        const float scale = 1.0f / std::sqrt(q);
                        longForce *= scale;
                        latForce *= scale;
                    }
                    const float rim = inertia / (radius * radius);
                    const float longLimit = sprung * rim / (sprung + rim) * std::fabs(wheelSpeed - longSpeed) / dt;
                    const float latLimit = sprung * std::fabs(latSpeed) / dt;
                    longForce = std::fmax(-longLimit, std::fmin(longLimit, longForce));
                    latForce = std::fmax(-latLimit, std::fmin(latLimit, latForce));
                    body.applyImpulse((longitudinal * longForce + lateral * latForce) * dt, arm);
                    const float stiffness = std::fabs(wheel.omega - longSpeed / radius) > 1e-6f
                                                ? std::fmax(0.0f, longForce * radius / (wheel.omega - longSpeed / radius))
                                                : 0.0f;
                    wheel.omega = (inertia * wheel.omega + dt * stiffness * longSpeed / radius) /
                                  (inertia + dt * (stiffness + 0.25f));
                }
                body.applyCentralImpulse(btVector3(0, -gravity * 1500.0f * dt, 0));
            }
            body.applyCentralImpulse(btVector3(0, gravity * 1500.0f * kStep, 0));
        }
    }
};

void BM_BulletRayTestWheels(benchmark::State& state)
{
    AnchorWorld anchor;
    for (auto _ : state)
    {
        anchor.m_Grounded = 0;
        anchor.Step();
    }
    state.SetItemsProcessed(state.iterations() * kCars * 4);
    state.counters["grounded"] = anchor.m_Grounded;
}
BENCHMARK(BM_BulletRayTestWheels)->Unit(benchmark::kMicrosecond);

// ---- The tire model ------------------------------------------------------------------------------

constexpr int kTireCalls = 1000000;

float SlipOf(int i)
{
    return float(i % 1000) * 0.0011f - 0.55f;
}

void BM_WheelColliderTireShader(benchmark::State& state)
{
    WheelFrictionCurve curves[2];
    curves[0].SetPreset(WheelFrictionCurve::kForwardPreset);
    curves[1].SetPreset(WheelFrictionCurve::kSidewaysPreset);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kTireCalls; ++i)
        {
            float torque, longitudinal, lateral, aligning;
            WheelColliderTireShader(curves, 1.0f, SlipOf(i), SlipOf(i + 37), 0.0f, 0.0f, 0.35f, 1.0f / 0.35f, 3600.0f,
                                    1.0f, 3600.0f, 9.81f, 1.0f / 9.81f, torque, longitudinal, lateral, aligning);
            sum += torque + lateral;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTireCalls);
}
BENCHMARK(BM_WheelColliderTireShader)->Unit(benchmark::kMillisecond);

// As the kit's update calls it: through its address, so the call itself is in the figure.
void BM_WheelColliderTireShaderThroughPointer(benchmark::State& state)
{
    WheelFrictionCurve curves[2];
    curves[0].SetPreset(WheelFrictionCurve::kForwardPreset);
    curves[1].SetPreset(WheelFrictionCurve::kSidewaysPreset);
    PhysicsKit::KitTireForceShader shader = &WheelColliderTireShader;
    benchmark::DoNotOptimize(shader);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kTireCalls; ++i)
        {
            float torque, longitudinal, lateral, aligning;
            shader(curves, 1.0f, SlipOf(i), SlipOf(i + 37), 0.0f, 0.0f, 0.35f, 1.0f / 0.35f, 3600.0f, 1.0f, 3600.0f,
                   9.81f, 1.0f / 9.81f, torque, longitudinal, lateral, aligning);
            sum += torque + lateral;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTireCalls);
}
BENCHMARK(BM_WheelColliderTireShaderThroughPointer)->Unit(benchmark::kMillisecond);

inline float InlineCurve(float xe, float ye, float xa, float ya, float s)
{
    if (s < xe)
    {
        const float u = s / xe;
        return ((u * u - u * (u * u)) + u) * ye;
    }
    if (s < xa)
    {
        const float u = (s - xe) / (xa - xe);
        return u * (u * u) * (-2.0f * (ya - ye)) + (ya - ye) * 3.0f * (u * u) + ye;
    }
    return ya;
}

void BM_TireFormulasInlined(benchmark::State& state)
{
    WheelFrictionCurve curves[2];
    curves[0].SetPreset(WheelFrictionCurve::kForwardPreset);
    curves[1].SetPreset(WheelFrictionCurve::kSidewaysPreset);
    benchmark::DoNotOptimize(curves);
    const WheelFrictionCurve& f = curves[0];
    const WheelFrictionCurve& w = curves[1];
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kTireCalls; ++i)
        {
            const float longSlip = SlipOf(i), latSlip = SlipOf(i + 37);
            const float l = (longSlip >= 0 ? 1.0f : -1.0f) *
                            InlineCurve(f.m_ExtremumSlip, f.m_ExtremumValue, f.m_AsymptoteSlip, f.m_AsymptoteValue,
                                        std::fabs(longSlip));
            const float s = -((latSlip >= 0 ? 1.0f : -1.0f) *
                              InlineCurve(w.m_ExtremumSlip, w.m_ExtremumValue, w.m_AsymptoteSlip, w.m_AsymptoteValue,
                                          std::fabs(latSlip)));
            const float q = (l / f.m_ExtremumValue) * (l / f.m_ExtremumValue) +
                            (s / w.m_ExtremumValue) * (s / w.m_ExtremumValue);
            float a = 3600.0f * l, b = 3600.0f * s;
            if (q > 1.0f)
            {
                const float scale = 1.0f / std::sqrt(q);
                a *= scale;
                b *= scale;
            }
            sum += -(a * f.m_Stiffness) * 0.35f + b * w.m_Stiffness;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTireCalls);
}
BENCHMARK(BM_TireFormulasInlined)->Unit(benchmark::kMillisecond);
} // namespace
