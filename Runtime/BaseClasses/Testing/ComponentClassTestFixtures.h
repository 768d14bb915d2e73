#pragma once
// Test support for the requirement tables, AddComponent and the destruction rules: stand-ins for
// the physics, audio and UI component classes of the built-in lists, which live in modules this
// program does not build. They register under the engine's class ids and bases, so that the tables'
// propagation to derived classes and the abstract-class refusals see the real class tree shapes.
// Instances are probes (GameObjectTestFixtures.h) answering these records.

#include "Runtime/BaseClasses/ComponentRequirements.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace ComponentClassTestFixtures
{
using GameObjectTestFixtures::ProbeComponent;
using GameObjectTestFixtures::ProbeOf;

inline ClassRecord g_RigidbodyStandInRecord = {};
inline ClassRecord g_ColliderStandInRecord = {};
inline ClassRecord g_BoxColliderStandInRecord = {};
inline ClassRecord g_WheelColliderStandInRecord = {};
inline ClassRecord g_TerrainColliderStandInRecord = {};
inline ClassRecord g_JointStandInRecord = {};
inline ClassRecord g_HingeJointStandInRecord = {};
inline ClassRecord g_ConstantForceStandInRecord = {};
inline ClassRecord g_Rigidbody2DStandInRecord = {};
inline ClassRecord g_Collider2DStandInRecord = {};
inline ClassRecord g_BoxCollider2DStandInRecord = {};
inline ClassRecord g_Effector2DStandInRecord = {};
inline ClassRecord g_AreaEffector2DStandInRecord = {};
inline ClassRecord g_AudioBehaviourStandInRecord = {};
inline ClassRecord g_AudioSourceStandInRecord = {};
inline ClassRecord g_AudioListenerStandInRecord = {};
inline ClassRecord g_AudioLowPassFilterStandInRecord = {};
inline ClassRecord g_CanvasStandInRecord = {};
inline ClassRecord g_TextMeshStandInRecord = {};

typedef ProbeOf<&g_RigidbodyStandInRecord> RigidbodyProbe;
typedef ProbeOf<&g_BoxColliderStandInRecord> BoxColliderProbe;
typedef ProbeOf<&g_HingeJointStandInRecord> HingeJointProbe;
typedef ProbeOf<&g_Rigidbody2DStandInRecord> Rigidbody2DProbe;
typedef ProbeOf<&g_AudioSourceStandInRecord> AudioSourceProbe;
typedef ProbeOf<&g_AudioLowPassFilterStandInRecord> AudioLowPassFilterProbe;
typedef ProbeOf<&g_AreaEffector2DStandInRecord> AreaEffector2DProbe;

struct StandInClass
{
    ClassRecord* record;
    const ClassRecord* base;
    const char* name;
    int32_t classID;
    bool isAbstract;
    ClassRecord::Factory factory;
};

inline void RegisterStandIn(const StandInClass& c)
{
    RegisterClass(*GetTypeRegistry(),
                  ClassRegistration{c.base, c.isAbstract ? nullptr : c.factory, c.name, "", c.classID, 32,
                                    kClassRecordUnnumbered, 0, c.isAbstract, false, false, false, false, c.record,
                                    nullptr, nullptr, nullptr});
}

// Registers the stand-ins once per process, renumbers the class tree and empties the requirement
// tables, so that their next lookup fills them over the tree with the stand-ins.
inline void EnsureStandInClassesRegistered()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    const StandInClass classes[] = {
        {&g_RigidbodyStandInRecord, &g_ComponentClassRecord, "Rigidbody", 54, false, &ObjectFactory<RigidbodyProbe>},
        {&g_ColliderStandInRecord, &g_ComponentClassRecord, "Collider", 56, true, nullptr},
        {&g_BoxColliderStandInRecord, &g_ColliderStandInRecord, "BoxCollider", 65, false, &ObjectFactory<BoxColliderProbe>},
        {&g_WheelColliderStandInRecord, &g_ColliderStandInRecord, "WheelCollider", 146, false, nullptr},
        {&g_TerrainColliderStandInRecord, &g_ColliderStandInRecord, "TerrainCollider", 154, false, nullptr},
        {&g_JointStandInRecord, &g_ComponentClassRecord, "Joint", 57, true, nullptr},
        {&g_HingeJointStandInRecord, &g_JointStandInRecord, "HingeJoint", 59, false, &ObjectFactory<HingeJointProbe>},
        {&g_ConstantForceStandInRecord, &g_BehaviourClassRecord, "ConstantForce", 75, false, nullptr},
        {&g_Rigidbody2DStandInRecord, &g_ComponentClassRecord, "Rigidbody2D", 50, false, &ObjectFactory<Rigidbody2DProbe>},
        {&g_Collider2DStandInRecord, &g_BehaviourClassRecord, "Collider2D", 53, true, nullptr},
        {&g_BoxCollider2DStandInRecord, &g_Collider2DStandInRecord, "BoxCollider2D", 61, false, nullptr},
        {&g_Effector2DStandInRecord, &g_BehaviourClassRecord, "Effector2D", 248, true, nullptr},
        {&g_AreaEffector2DStandInRecord, &g_Effector2DStandInRecord, "AreaEffector2D", 249, false,
         &ObjectFactory<AreaEffector2DProbe>},
        {&g_AudioBehaviourStandInRecord, &g_BehaviourClassRecord, "AudioBehaviour", 180, true, nullptr},
        {&g_AudioSourceStandInRecord, &g_AudioBehaviourStandInRecord, "AudioSource", 82, false, &ObjectFactory<AudioSourceProbe>},
        {&g_AudioListenerStandInRecord, &g_AudioBehaviourStandInRecord, "AudioListener", 81, false, nullptr},
        {&g_AudioLowPassFilterStandInRecord, &g_BehaviourClassRecord, "AudioLowPassFilter", 169, false,
         &ObjectFactory<AudioLowPassFilterProbe>},
        {&g_CanvasStandInRecord, &g_BehaviourClassRecord, "Canvas", 223, false, nullptr},
        {&g_TextMeshStandInRecord, &g_ComponentClassRecord, "TextMesh", 102, false, nullptr},
    };
    for (const StandInClass& c : classes)
        RegisterStandIn(c);
    GetTypeRegistry()->InitializeAllTypes();
    DestroyComponentRequirementTables(nullptr);
    CreateComponentRequirementTables(nullptr);
}
}
