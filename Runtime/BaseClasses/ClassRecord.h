#pragma once
// Class records: every engine class owns one static `ClassRecord`, filled when the class registers
// with the type registry and numbered when the registry numbers the class tree. Until then the
// record holds "[UNREGISTERED]". Records are read from every thread once start-up has numbered them.
//
// "Is derived from" is one range test: the numbering gives every class a contiguous range of
// runtime type indices (its own index first, then its whole subtree), so a type index t belongs to
// class K exactly when t - K.runtimeTypeIndex < K.descendantCount in unsigned arithmetic.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstdint>

class Object;

// How a constructor or a factory is asked to make an object; see Object::CreateByFactory.
enum ObjectCreationMode : int32_t
{
    kCreateAndRegister = 0,
    kCreateUnregistered = 1,
    kCreateUnderHeldMutex = 2,
};

struct ClassRecord
{
    // Allocates the registered class's object with the label (alignment 16) and constructs it; null
    // for abstract classes.
    typedef Object* (*Factory)(MemoryLabel label, ObjectCreationMode mode);

    const ClassRecord* base;
    Factory factory;
    const char* className;
    const char* classNamespace;
    int32_t classID;
    // The registered object size of the class, kept as data; factories allocate the host's own size.
    int32_t size;
    uint32_t runtimeTypeIndex;
    uint32_t descendantCount;
    bool isAbstract;
    bool secondFlag;
    bool thirdFlag;
    bool fourthFlag;
    bool isHidden;

    // True when this class is `other` or derived from it; false while either is unnumbered.
    bool IsDerivedFrom(const ClassRecord& other) const
    {
        return runtimeTypeIndex - other.runtimeTypeIndex < other.descendantCount;
    }
    // True when runtime type index `typeIndex` lies in this class's range.
    bool ContainsTypeIndex(uint32_t typeIndex) const { return typeIndex - runtimeTypeIndex < descendantCount; }
};

enum : uint32_t
{
    kClassRecordUnnumbered = 0x80000000u,
    // The object bit word keeps the type index in 11 bits, all set meaning "no type", so at most
    // 2047 types can be numbered.
    kRuntimeTypeIndexNone = 2047,
    kMaxRuntimeTypeCount = 2047,
};

// Persistent ids of the message parameter pseudo types.
enum : int32_t
{
    kPseudoTypeIDInt = 100000,
    kPseudoTypeIDBool = 100001,
    kPseudoTypeIDFloat = 100002,
    kPseudoTypeIDMonoObject = 100003,
    kPseudoTypeIDCollision = 100004,
    kPseudoTypeIDVector3f = 100005,
    kPseudoTypeIDRootMotionData = 100006,
    kPseudoTypeIDCollision2D = 100007,
    kPseudoTypeIDAudioMixerLiveUpdateFloat = 100008,
    kPseudoTypeIDAudioMixerLiveUpdateBool = 100009,
    kPseudoTypeIDPolygon2D = 100010,
    kPseudoTypeIDVoid = 100011,
};

// The text every record holds until its class registers, and that placeholder records keep.
extern const char* const kUnregisteredClassName;

// Message parameter pseudo types.
extern ClassRecord g_IntClassRecord;
extern ClassRecord g_BoolClassRecord;
extern ClassRecord g_FloatClassRecord;
extern ClassRecord g_MonoObjectClassRecord;
extern ClassRecord g_CollisionClassRecord;
extern ClassRecord g_Vector3fClassRecord;
extern ClassRecord g_RootMotionDataClassRecord;
extern ClassRecord g_Collision2DClassRecord;
extern ClassRecord g_AudioMixerLiveUpdateFloatClassRecord;
extern ClassRecord g_AudioMixerLiveUpdateBoolClassRecord;
extern ClassRecord g_Polygon2DClassRecord;
extern ClassRecord g_VoidClassRecord;

// Object classes that message descriptors name as parameter types, declared here so that
// descriptors can point at them from static storage before any class exists; their classes fill
// them when they register.
extern ClassRecord g_ColliderClassRecord;
extern ClassRecord g_Collider2DClassRecord;
extern ClassRecord g_Joint2DClassRecord;
extern ClassRecord g_GameObjectClassRecord;
extern ClassRecord g_MeshClassRecord;
extern ClassRecord g_ComponentClassRecord;

// The root of the class tree: class id 0, "Object", abstract, registered by the object module.
extern ClassRecord g_ObjectClassRecord;
