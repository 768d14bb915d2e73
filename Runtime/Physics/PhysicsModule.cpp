#include "Runtime/Physics/PhysicsModule.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SpringJoint.h"

void RegisterPhysicsClasses(TypeRegistry& registry)
{
    // Bases before the classes derived from them.
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, &Rigidbody::Produce, "Rigidbody", "", 54,
                                              sizeof(Rigidbody), kClassRecordUnnumbered, 0, false, false, false, false,
                                              false, &g_RigidbodyClassRecord, &Rigidbody::InitializeClass, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_GlobalGameManagerClassRecord, &ObjectFactory<PhysicsManager>,
                                              "PhysicsManager", "", 55, sizeof(PhysicsManager), kClassRecordUnnumbered,
                                              0, false, false, false, false, false, &g_PhysicsManagerClassRecord,
                                              &PhysicsManager::InitializeClass, nullptr, &PhysicsManager::CleanupClass});
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, nullptr, "Collider", "", 56, sizeof(Collider),
                                              kClassRecordUnnumbered, 0, true, false, false, false, false,
                                              &g_ColliderClassRecord, &Collider::InitializeClass, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_ComponentClassRecord, nullptr, "Joint", "", 57, sizeof(Joint),
                                              kClassRecordUnnumbered, 0, true, false, false, false, false,
                                              &g_JointClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_JointClassRecord, &ObjectFactory<HingeJoint>, "HingeJoint", "", 59,
                                              sizeof(HingeJoint), kClassRecordUnnumbered, 0, false, false, false,
                                              false, false, &g_HingeJointClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_ColliderClassRecord, &ObjectFactory<MeshCollider>, "MeshCollider", "", 64,
                                              sizeof(MeshCollider), kClassRecordUnnumbered, 0, false, false, false,
                                              false, false, &g_MeshColliderClassRecord, &MeshCollider::InitializeClass,
                                              nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_ColliderClassRecord, &BoxCollider::Produce, "BoxCollider", "", 65,
                                              sizeof(BoxCollider), kClassRecordUnnumbered, 0, false, false, false, false,
                                              false, &g_BoxColliderClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_BehaviourClassRecord, &ConstantForce::Produce, "ConstantForce", "", 75,
                                              sizeof(ConstantForce), kClassRecordUnnumbered, 0, false, false, false,
                                              false, false, &g_ConstantForceClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_NamedObjectClassRecord, &PhysicMaterial::Produce, "PhysicMaterial", "",
                                              134, sizeof(PhysicMaterial), kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_PhysicMaterialClassRecord,
                                              &PhysicMaterial::InitializeClass, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_ColliderClassRecord, &SphereCollider::Produce, "SphereCollider", "", 135,
                                              sizeof(SphereCollider), kClassRecordUnnumbered, 0, false, false, false,
                                              false, false, &g_SphereColliderClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_ColliderClassRecord, &ObjectFactory<CapsuleCollider>,
                                              "CapsuleCollider", "", 136, sizeof(CapsuleCollider),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_CapsuleColliderClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_JointClassRecord, &FixedJoint::Produce, "FixedJoint", "", 138,
                                              sizeof(FixedJoint), kClassRecordUnnumbered, 0, false, false, false, false,
                                              false, &g_FixedJointClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_ColliderClassRecord, &CharacterController::Produce,
                                              "CharacterController", "", 143, sizeof(CharacterController),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_CharacterControllerClassRecord, &CharacterController::InitializeClass, nullptr,
                                              nullptr});
    RegisterClass(registry, ClassRegistration{&g_JointClassRecord, &ObjectFactory<CharacterJoint>, "CharacterJoint", "",
                                              144, sizeof(CharacterJoint), kClassRecordUnnumbered, 0, false, false,
                                              false, false, false, &g_CharacterJointClassRecord, nullptr, nullptr,
                                              nullptr});
    RegisterClass(registry, ClassRegistration{&g_JointClassRecord, &ObjectFactory<SpringJoint>, "SpringJoint", "", 145,
                                              sizeof(SpringJoint), kClassRecordUnnumbered, 0, false, false, false,
                                              false, false, &g_SpringJointClassRecord, nullptr, nullptr, nullptr});
    RegisterClass(registry, ClassRegistration{&g_JointClassRecord, &ObjectFactory<ConfigurableJoint>, "ConfigurableJoint",
                                              "", 153, sizeof(ConfigurableJoint), kClassRecordUnnumbered, 0, false,
                                              false, false, false, false, &g_ConfigurableJointClassRecord, nullptr,
                                              nullptr, nullptr});
}
