#include "Runtime/Physics2D/Physics2DModuleRegistration.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effectors/BuoyancyEffector2D.h"
#include "Runtime/Physics2D/Effectors/ConstantForce2D.h"
#include "Runtime/Physics2D/Effectors/ContactEffectors2D.h"
#include "Runtime/Physics2D/Effectors/ForceEffectors2D.h"
#include "Runtime/Physics2D/Joints/DistanceJoints2D.h"
#include "Runtime/Physics2D/Joints/HingeJoint2D.h"
#include "Runtime/Physics2D/Joints/Joint2D.h"
#include "Runtime/Physics2D/Joints/SliderJoints2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Startup/GlobalCallbacks.h"

namespace Physics2DModuleRegistrationDetail
{
constinit bool g_Physics2DModuleRegistered = false;

ClassRegistration Registration(const ClassRecord* base, ClassRecord::Factory factory, const char* name, int32_t classID,
                               int32_t size, bool isAbstract, ClassRecord* record, ClassCallback initialize,
                               ClassCallback cleanup)
{
    return ClassRegistration{base, factory, name, "", classID, size, kClassRecordUnnumbered, 0, isAbstract, false,
                             false, false, false, record, initialize, nullptr, cleanup};
}
} // namespace Physics2DModuleRegistrationDetail

using namespace Physics2DModuleRegistrationDetail;

void RegisterPhysics2DClasses(TypeRegistry& registry)
{
    RegisterClass(registry, Registration(&g_GlobalGameManagerClassRecord, &ObjectFactory<Physics2DSettings>,
                                         "Physics2DSettings", 19, sizeof(Physics2DSettings), false,
                                         &g_Physics2DSettingsClassRecord, &Physics2DSettings::InitializeClass,
                                         &Physics2DSettings::CleanupClass));
    RegisterClass(registry, Registration(&g_ComponentClassRecord, &ObjectFactory<Rigidbody2D>, "Rigidbody2D", 50,
                                         sizeof(Rigidbody2D), false, &g_Rigidbody2DClassRecord,
                                         &Rigidbody2D::InitializeClass, nullptr));
    RegisterClass(registry, Registration(&g_NamedObjectClassRecord, &ObjectFactory<PhysicsMaterial2D>,
                                         "PhysicsMaterial2D", 62, sizeof(PhysicsMaterial2D), false,
                                         &g_PhysicsMaterial2DClassRecord, nullptr, nullptr));
    RegisterClass(registry, Registration(&g_BehaviourClassRecord, nullptr, "Collider2D", 53, sizeof(Collider2D), true,
                                         &g_Collider2DClassRecord, &Collider2D::InitializeClass, nullptr));
    RegisterClass(registry, Registration(&g_Collider2DClassRecord, &ObjectFactory<CircleCollider2D>, "CircleCollider2D",
                                         58, sizeof(CircleCollider2D), false, &g_CircleCollider2DClassRecord, nullptr,
                                         nullptr));
    RegisterClass(registry, Registration(&g_Collider2DClassRecord, &ObjectFactory<CapsuleCollider2D>,
                                         "CapsuleCollider2D", 70, sizeof(CapsuleCollider2D), false,
                                         &g_CapsuleCollider2DClassRecord, nullptr, nullptr));
    RegisterClass(registry, Registration(&g_Collider2DClassRecord, &ObjectFactory<BoxCollider2D>, "BoxCollider2D", 61,
                                         sizeof(BoxCollider2D), false, &g_BoxCollider2DClassRecord, nullptr, nullptr));
    RegisterClass(registry, Registration(&g_Collider2DClassRecord, &ObjectFactory<EdgeCollider2D>, "EdgeCollider2D", 68,
                                         sizeof(EdgeCollider2D), false, &g_EdgeCollider2DClassRecord, nullptr, nullptr));
    RegisterClass(registry, Registration(&g_Collider2DClassRecord, &ObjectFactory<PolygonCollider2D>,
                                         "PolygonCollider2D", 60, sizeof(PolygonCollider2D), false,
                                         &g_PolygonCollider2DClassRecord, &PolygonCollider2D::InitializeClass, nullptr));
    // The joint kinds keep the object sizes their stored data was made with; the factories
    // allocate the classes as they are.
    RegisterClass(registry, Registration(&g_BehaviourClassRecord, nullptr, "Joint2D", 230, sizeof(Joint2D), true,
                                         &g_Joint2DClassRecord, &Joint2D::InitializeClass, nullptr));
    RegisterClass(registry, Registration(&g_Joint2DClassRecord, nullptr, "AnchoredJoint2D", 229,
                                         sizeof(AnchoredJoint2D), true, &g_AnchoredJoint2DClassRecord, nullptr, nullptr));
    RegisterClass(registry, Registration(&g_AnchoredJoint2DClassRecord, &ObjectFactory<HingeJoint2D>, "HingeJoint2D",
                                         233, 116, false, &g_HingeJoint2DClassRecord, nullptr, nullptr));
    RegisterClass(registry, Registration(&g_Joint2DClassRecord, &ObjectFactory<TargetJoint2D>, "TargetJoint2D", 257,
                                         104, false, &g_TargetJoint2DClassRecord, nullptr, nullptr));
    RegisterClass(registry, Registration(&g_AnchoredJoint2DClassRecord, &ObjectFactory<DistanceJoint2D>,
                                         "DistanceJoint2D", 232, 100, false, &g_DistanceJoint2DClassRecord, nullptr,
                                         nullptr));
    RegisterClass(registry, Registration(&g_AnchoredJoint2DClassRecord, &ObjectFactory<FrictionJoint2D>,
                                         "FrictionJoint2D", 256, 100, false, &g_FrictionJoint2DClassRecord, nullptr,
                                         nullptr));
    RegisterClass(registry, Registration(&g_Joint2DClassRecord, &ObjectFactory<RelativeJoint2D>, "RelativeJoint2D",
                                         254, 100, false, &g_RelativeJoint2DClassRecord, nullptr, nullptr));
    RegisterClass(registry, Registration(&g_AnchoredJoint2DClassRecord, &ObjectFactory<FixedJoint2D>, "FixedJoint2D",
                                         255, 108, false, &g_FixedJoint2DClassRecord, nullptr, nullptr));
    RegisterClass(registry, Registration(&g_AnchoredJoint2DClassRecord, &ObjectFactory<SliderJoint2D>, "SliderJoint2D",
                                         234, sizeof(SliderJoint2D), false, &g_SliderJoint2DClassRecord, nullptr,
                                         nullptr));
    RegisterClass(registry, Registration(&g_AnchoredJoint2DClassRecord, &ObjectFactory<SpringJoint2D>, "SpringJoint2D",
                                         231, sizeof(SpringJoint2D), false, &g_SpringJoint2DClassRecord, nullptr,
                                         nullptr));
    RegisterClass(registry, Registration(&g_AnchoredJoint2DClassRecord, &ObjectFactory<WheelJoint2D>, "WheelJoint2D",
                                         235, sizeof(WheelJoint2D), false, &g_WheelJoint2DClassRecord, nullptr, nullptr));
    RegisterClass(registry, Registration(&g_BehaviourClassRecord, nullptr, "PhysicsUpdateBehaviour2D", 246,
                                         sizeof(PhysicsUpdateBehaviour2D), true, &g_PhysicsUpdateBehaviour2DClassRecord,
                                         nullptr, nullptr));
    RegisterClass(registry, Registration(&g_PhysicsUpdateBehaviour2DClassRecord, &ObjectFactory<ConstantForce2D>,
                                         "ConstantForce2D", 247, sizeof(ConstantForce2D), false,
                                         &g_ConstantForce2DClassRecord, nullptr, nullptr));
    RegisterClass(registry, Registration(&g_BehaviourClassRecord, nullptr, "Effector2D", 248, sizeof(Effector2D), true,
                                         &g_Effector2DClassRecord, nullptr, nullptr));
    RegisterClass(registry, Registration(&g_Effector2DClassRecord, &ObjectFactory<AreaEffector2D>, "AreaEffector2D",
                                         249, sizeof(AreaEffector2D), false, &g_AreaEffector2DClassRecord,
                                         &AreaEffector2D::InitializeClass, nullptr));
    RegisterClass(registry, Registration(&g_Effector2DClassRecord, &ObjectFactory<BuoyancyEffector2D>,
                                         "BuoyancyEffector2D", 253, sizeof(BuoyancyEffector2D), false,
                                         &g_BuoyancyEffector2DClassRecord, nullptr, nullptr));
    RegisterClass(registry, Registration(&g_Effector2DClassRecord, &ObjectFactory<PointEffector2D>, "PointEffector2D",
                                         250, sizeof(PointEffector2D), false, &g_PointEffector2DClassRecord, nullptr,
                                         nullptr));
    RegisterClass(registry, Registration(&g_Effector2DClassRecord, &ObjectFactory<PlatformEffector2D>,
                                         "PlatformEffector2D", 251, sizeof(PlatformEffector2D), false,
                                         &g_PlatformEffector2DClassRecord, &PlatformEffector2D::InitializeClass,
                                         nullptr));
    RegisterClass(registry, Registration(&g_Effector2DClassRecord, &ObjectFactory<SurfaceEffector2D>,
                                         "SurfaceEffector2D", 252, sizeof(SurfaceEffector2D), false,
                                         &g_SurfaceEffector2DClassRecord, nullptr, nullptr));
}

// Written by the binding generator from Bindings/Physics2D.bindings.
void InstallPhysics2DScriptingBindings();

void RegisterPhysics2DModule()
{
    if (g_Physics2DModuleRegistered)
        return;
    g_Physics2DModuleRegistered = true;
    // A registry that already numbered the classes keeps its records.
    TypeRegistry* registry = GetTypeRegistry();
    if (registry != nullptr && registry->FindByID(19) == nullptr)
        RegisterPhysics2DClasses(*registry);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterPhysics2DBindings);
    callbacks.moduleInitialize.Register(&CreatePhysicsManager2D);
    callbacks.moduleCleanup.Register(&DestroyPhysicsManager2D);
}

void RegisterPhysics2DBindings()
{
    InstallPhysics2DScriptingBindings();
}
