#pragma once
// Class records of the type registry. Every engine class owns one static `ClassRecord`, filled when
// the class registers; until then the record holds "[UNREGISTERED]". The records of the plain types
// that messages carry as parameters (pseudo types, persistent ids 100000 to 100011) live here, and
// so do the records of the object classes that message descriptors name, so that descriptors can
// point at them from static storage before any class exists.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstdint>

class Object;

struct ClassRecord
{
    typedef Object* (*Factory)(MemoryLabel label, int creationMode);

    const ClassRecord* base;
    Factory factory;
    const char* className;
    const char* classNamespace;
    int32_t classID;
    int32_t size;
    uint32_t runtimeTypeIndex;
    uint32_t descendantCount;
    bool isAbstract;
    bool secondFlag;
    bool thirdFlag;
    bool fourthFlag;
    bool isHidden;
};

enum : uint32_t { kClassRecordUnnumbered = 0x80000000u };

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

// Object classes that message descriptors name as parameter types; their classes fill them when
// they register.
extern ClassRecord g_ColliderClassRecord;
extern ClassRecord g_Collider2DClassRecord;
extern ClassRecord g_Joint2DClassRecord;
extern ClassRecord g_GameObjectClassRecord;
extern ClassRecord g_MeshClassRecord;
extern ClassRecord g_ComponentClassRecord;

// Gives a pseudo type its record: no base, no factory, size 0, not hidden, not yet numbered.
void RegisterPseudoType(int32_t classID, ClassRecord& record, const char* name, const char* classNamespace);
// Registers the twelve pseudo types in their fixed order; the first step of class registration.
void RegisterMessageParameterTypes();
