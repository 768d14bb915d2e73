#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
constexpr const char* kUnregisteredClassName = "[UNREGISTERED]";

constexpr ClassRecord UnregisteredClassRecord(int32_t classID)
{
    return ClassRecord{nullptr, nullptr, kUnregisteredClassName, "", classID, -1, kClassRecordUnnumbered, 0,
                       false, false, false, false, false};
}
}

constinit ClassRecord g_IntClassRecord = UnregisteredClassRecord(kPseudoTypeIDInt);
constinit ClassRecord g_BoolClassRecord = UnregisteredClassRecord(kPseudoTypeIDBool);
constinit ClassRecord g_FloatClassRecord = UnregisteredClassRecord(kPseudoTypeIDFloat);
constinit ClassRecord g_MonoObjectClassRecord = UnregisteredClassRecord(kPseudoTypeIDMonoObject);
constinit ClassRecord g_CollisionClassRecord = UnregisteredClassRecord(kPseudoTypeIDCollision);
constinit ClassRecord g_Vector3fClassRecord = UnregisteredClassRecord(kPseudoTypeIDVector3f);
constinit ClassRecord g_RootMotionDataClassRecord = UnregisteredClassRecord(kPseudoTypeIDRootMotionData);
constinit ClassRecord g_Collision2DClassRecord = UnregisteredClassRecord(kPseudoTypeIDCollision2D);
constinit ClassRecord g_AudioMixerLiveUpdateFloatClassRecord = UnregisteredClassRecord(kPseudoTypeIDAudioMixerLiveUpdateFloat);
constinit ClassRecord g_AudioMixerLiveUpdateBoolClassRecord = UnregisteredClassRecord(kPseudoTypeIDAudioMixerLiveUpdateBool);
constinit ClassRecord g_Polygon2DClassRecord = UnregisteredClassRecord(kPseudoTypeIDPolygon2D);
constinit ClassRecord g_VoidClassRecord = UnregisteredClassRecord(kPseudoTypeIDVoid);

// Object classes carry their class id only once they register.
constinit ClassRecord g_ColliderClassRecord = UnregisteredClassRecord(-1);
constinit ClassRecord g_Collider2DClassRecord = UnregisteredClassRecord(-1);
constinit ClassRecord g_Joint2DClassRecord = UnregisteredClassRecord(-1);
constinit ClassRecord g_GameObjectClassRecord = UnregisteredClassRecord(-1);
constinit ClassRecord g_MeshClassRecord = UnregisteredClassRecord(-1);
constinit ClassRecord g_ComponentClassRecord = UnregisteredClassRecord(-1);

void RegisterPseudoType(int32_t classID, ClassRecord& record, const char* name, const char* classNamespace)
{
    record = ClassRecord{nullptr, nullptr, name, classNamespace, classID, 0, kClassRecordUnnumbered, 0,
                         false, false, false, false, false};
}

void RegisterMessageParameterTypes()
{
    RegisterPseudoType(kPseudoTypeIDInt, g_IntClassRecord, "int", "");
    RegisterPseudoType(kPseudoTypeIDBool, g_BoolClassRecord, "bool", "");
    RegisterPseudoType(kPseudoTypeIDFloat, g_FloatClassRecord, "float", "");
    RegisterPseudoType(kPseudoTypeIDVoid, g_VoidClassRecord, "void", "");
    RegisterPseudoType(kPseudoTypeIDPolygon2D, g_Polygon2DClassRecord, "Polygon2D", "");
    RegisterPseudoType(kPseudoTypeIDVector3f, g_Vector3fClassRecord, "Vector3f", "");
    RegisterPseudoType(kPseudoTypeIDAudioMixerLiveUpdateBool, g_AudioMixerLiveUpdateBoolClassRecord,
                       "AudioMixerLiveUpdateBool", "");
    RegisterPseudoType(kPseudoTypeIDAudioMixerLiveUpdateFloat, g_AudioMixerLiveUpdateFloatClassRecord,
                       "AudioMixerLiveUpdateFloat", "");
    RegisterPseudoType(kPseudoTypeIDCollision, g_CollisionClassRecord, "Collision", "");
    RegisterPseudoType(kPseudoTypeIDCollision2D, g_Collision2DClassRecord, "Collision2D", "");
    RegisterPseudoType(kPseudoTypeIDMonoObject, g_MonoObjectClassRecord, "MonoObject", "");
    RegisterPseudoType(kPseudoTypeIDRootMotionData, g_RootMotionDataClassRecord, "RootMotionData", "");
}
