#include "Runtime/Animation/Animator/Bindings/HumanDescriptionConversion.h"

#include "Runtime/Mono/MonoRuntimeFunctions.h"

#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/Avatar/HumanDescription.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstring>
#include <string>

namespace HumanDescriptionConversionDetail
{
bool ReadOffset(ScriptingClassPtr klass, const char* name, int32_t& offset);
ScriptingClassPtr FieldClass(ScriptingClassPtr klass, const char* name);

template<class T>
T Read(const void* managed, int32_t offset)
{
    T value;
    memcpy(&value, static_cast<const uint8_t*>(managed) + offset, sizeof(T));
    return value;
}

template<class T>
void Write(void* managed, int32_t offset, const T& value)
{
    memcpy(static_cast<uint8_t*>(managed) + offset, &value, sizeof(T));
}

ScriptingObjectPtr ReadReference(const void* managed, int32_t offset)
{
    return Read<ScriptingObjectPtr>(managed, offset);
}

// References go through the collector's barrier: the value may live in the managed heap.
void WriteReference(void* managed, int32_t offset, ScriptingObjectPtr value)
{
    ScriptingStoreReference(static_cast<uint8_t*>(managed) + offset, value);
}

// True for null (an empty list) and for an array whose elements are of the class.
bool HoldsElementsOf(ScriptingArrayPtr array, ScriptingClassPtr elementClass)
{
    if (array == nullptr)
        return true;
    MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
    return runtime.mono_class_get_element_class(ScriptingObjectGetClass(array)) == elementClass;
}

std::string ReadString(const void* managed, int32_t offset)
{
    return ScriptingStringToUtf8(ReadReference(managed, offset));
}

void WriteString(void* managed, int32_t offset, const std::string& text)
{
    WriteReference(managed, offset, ScriptingStringNewFromStdString(text));
}
} // namespace HumanDescriptionConversionDetail

bool ReadManagedHumanDescriptionLayout(ManagedHumanDescriptionLayout& layout)
{
    using namespace HumanDescriptionConversionDetail;
    const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    if (classes == nullptr || classes->humanBone == nullptr || classes->skeletonBone == nullptr)
        return false;
    ManagedHumanDescriptionLayout read = {};
    read.humanBoneClass = classes->humanBone;
    read.skeletonBoneClass = classes->skeletonBone;
    read.humanBoneSize = ScriptingClassArrayElementSize(read.humanBoneClass);
    read.skeletonBoneSize = ScriptingClassArrayElementSize(read.skeletonBoneClass);
    ScriptingClassPtr limit = FieldClass(read.humanBoneClass, "limit");
    ScriptingClassPtr description = ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "HumanDescription");
    if (limit == nullptr || description == nullptr)
        return false;

    const char* const settings[7] = {"m_ArmTwist",  "m_ForeArmTwist", "m_UpperLegTwist", "m_LegTwist",
                                     "m_ArmStretch", "m_LegStretch",   "m_FeetSpacing"};
    bool found = ReadOffset(limit, "m_Min", read.limit.min) && ReadOffset(limit, "m_Max", read.limit.max) &&
                 ReadOffset(limit, "m_Center", read.limit.center) &&
                 ReadOffset(limit, "m_AxisLength", read.limit.axisLength) &&
                 ReadOffset(limit, "m_UseDefaultValues", read.limit.useDefaultValues) &&
                 ReadOffset(read.humanBoneClass, "m_BoneName", read.humanBone.boneName) &&
                 ReadOffset(read.humanBoneClass, "m_HumanName", read.humanBone.humanName) &&
                 ReadOffset(read.humanBoneClass, "limit", read.humanBone.limit) &&
                 ReadOffset(read.skeletonBoneClass, "name", read.skeletonBone.name) &&
                 ReadOffset(read.skeletonBoneClass, "parentName", read.skeletonBone.parentName) &&
                 ReadOffset(read.skeletonBoneClass, "position", read.skeletonBone.position) &&
                 ReadOffset(read.skeletonBoneClass, "rotation", read.skeletonBone.rotation) &&
                 ReadOffset(read.skeletonBoneClass, "scale", read.skeletonBone.scale) &&
                 ReadOffset(description, "human", read.description.human) &&
                 ReadOffset(description, "skeleton", read.description.skeleton) &&
                 ReadOffset(description, "m_HasTranslationDoF", read.description.hasTranslationDoF);
    for (int i = 0; i < 7 && found; ++i)
        found = ReadOffset(description, settings[i], read.description.settings[i]);
    if (!found || read.humanBoneSize <= 0 || read.skeletonBoneSize <= 0)
        return false;
    layout = read;
    return true;
}

void BoneLimitFromManaged(const ManagedHumanDescriptionLayout& layout, const void* managed, HumanLimit& limit)
{
    using namespace HumanDescriptionConversionDetail;
    limit.m_Min = Read<Vector3f>(managed, layout.limit.min);
    limit.m_Max = Read<Vector3f>(managed, layout.limit.max);
    limit.m_Center = Read<Vector3f>(managed, layout.limit.center);
    limit.m_AxisLength = Read<float>(managed, layout.limit.axisLength);
    // Only exactly 1 selects the defaults; scripts may leave any other number behind.
    limit.m_Modified = Read<int32_t>(managed, layout.limit.useDefaultValues) != 1;
}

void BoneLimitToManaged(const ManagedHumanDescriptionLayout& layout, const HumanLimit& limit, void* managed)
{
    using namespace HumanDescriptionConversionDetail;
    Write(managed, layout.limit.min, limit.m_Min);
    Write(managed, layout.limit.max, limit.m_Max);
    Write(managed, layout.limit.center, limit.m_Center);
    Write(managed, layout.limit.axisLength, limit.m_AxisLength);
    Write(managed, layout.limit.useDefaultValues, int32_t(limit.m_Modified ? 0 : 1));
}

void HumanBoneFromManaged(const ManagedHumanDescriptionLayout& layout, const void* managed, HumanBoneDescription& bone)
{
    using namespace HumanDescriptionConversionDetail;
    bone.m_BoneName = ReadString(managed, layout.humanBone.boneName);
    bone.m_HumanName = ReadString(managed, layout.humanBone.humanName);
    BoneLimitFromManaged(layout, static_cast<const uint8_t*>(managed) + layout.humanBone.limit, bone.m_Limit);
}

void HumanBoneToManaged(const ManagedHumanDescriptionLayout& layout, const HumanBoneDescription& bone, void* managed)
{
    using namespace HumanDescriptionConversionDetail;
    WriteString(managed, layout.humanBone.boneName, bone.m_BoneName);
    WriteString(managed, layout.humanBone.humanName, bone.m_HumanName);
    BoneLimitToManaged(layout, bone.m_Limit, static_cast<uint8_t*>(managed) + layout.humanBone.limit);
}

void SkeletonBoneFromManaged(const ManagedHumanDescriptionLayout& layout, const void* managed, SkeletonBone& bone)
{
    using namespace HumanDescriptionConversionDetail;
    bone.m_Name = ReadString(managed, layout.skeletonBone.name);
    bone.m_ParentName = ReadString(managed, layout.skeletonBone.parentName);
    bone.m_Position = Read<Vector3f>(managed, layout.skeletonBone.position);
    bone.m_Rotation = Read<Quaternionf>(managed, layout.skeletonBone.rotation);
    bone.m_Scale = Read<Vector3f>(managed, layout.skeletonBone.scale);
}

void SkeletonBoneToManaged(const ManagedHumanDescriptionLayout& layout, const SkeletonBone& bone, void* managed)
{
    using namespace HumanDescriptionConversionDetail;
    WriteString(managed, layout.skeletonBone.name, bone.m_Name);
    WriteString(managed, layout.skeletonBone.parentName, bone.m_ParentName);
    Write(managed, layout.skeletonBone.position, bone.m_Position);
    Write(managed, layout.skeletonBone.rotation, bone.m_Rotation);
    Write(managed, layout.skeletonBone.scale, bone.m_Scale);
}

bool HumanDescriptionFromManaged(const void* managed, HumanDescription& native)
{
    using namespace HumanDescriptionConversionDetail;
    ManagedHumanDescriptionLayout layout;
    if (!ReadManagedHumanDescriptionLayout(layout))
        return false;

    // An array of other elements (stored past the type system) would be read at wrong offsets.
    ScriptingArrayPtr skeleton = ReadReference(managed, layout.description.skeleton);
    ScriptingArrayPtr human = ReadReference(managed, layout.description.human);
    if (!HoldsElementsOf(skeleton, layout.skeletonBoneClass) || !HoldsElementsOf(human, layout.humanBoneClass))
        return false;

    native.m_Skeleton.clear();
    if (skeleton != nullptr)
    {
        native.m_Skeleton.resize(ScriptingArrayLength(skeleton));
        for (size_t i = 0; i < native.m_Skeleton.size(); ++i)
            SkeletonBoneFromManaged(layout, GetScriptingArrayElementPtr(skeleton, i, layout.skeletonBoneSize),
                                    native.m_Skeleton[i]);
    }
    native.m_Human.clear();
    if (human != nullptr)
    {
        native.m_Human.resize(ScriptingArrayLength(human));
        for (size_t i = 0; i < native.m_Human.size(); ++i)
            HumanBoneFromManaged(layout, GetScriptingArrayElementPtr(human, i, layout.humanBoneSize), native.m_Human[i]);
    }

    float* const settings[7] = {&native.m_ArmTwist,   &native.m_ForeArmTwist, &native.m_UpperLegTwist, &native.m_LegTwist,
                                &native.m_ArmStretch, &native.m_LegStretch,   &native.m_FeetSpacing};
    for (int i = 0; i < 7; ++i)
        *settings[i] = Read<float>(managed, layout.description.settings[i]);
    native.m_HasTranslationDoF = Read<uint8_t>(managed, layout.description.hasTranslationDoF) != 0;
    return true;
}

bool HumanDescriptionToManaged(const HumanDescription& native, void* managed)
{
    using namespace HumanDescriptionConversionDetail;
    ManagedHumanDescriptionLayout layout;
    if (!ReadManagedHumanDescriptionLayout(layout))
        return false;
    ScriptingArrayPtr skeleton = CreateScriptingArray(layout.skeletonBoneClass, layout.skeletonBoneSize, native.m_Skeleton.size());
    ScriptingArrayPtr human = CreateScriptingArray(layout.humanBoneClass, layout.humanBoneSize, native.m_Human.size());
    if (skeleton == nullptr || human == nullptr)
        return false;
    for (size_t i = 0; i < native.m_Skeleton.size(); ++i)
        SkeletonBoneToManaged(layout, native.m_Skeleton[i], GetScriptingArrayElementPtr(skeleton, i, layout.skeletonBoneSize));
    for (size_t i = 0; i < native.m_Human.size(); ++i)
        HumanBoneToManaged(layout, native.m_Human[i], GetScriptingArrayElementPtr(human, i, layout.humanBoneSize));

    WriteReference(managed, layout.description.skeleton, skeleton);
    WriteReference(managed, layout.description.human, human);
    const float settings[7] = {native.m_ArmTwist,   native.m_ForeArmTwist, native.m_UpperLegTwist, native.m_LegTwist,
                               native.m_ArmStretch, native.m_LegStretch,   native.m_FeetSpacing};
    for (int i = 0; i < 7; ++i)
        Write(managed, layout.description.settings[i], settings[i]);
    Write(managed, layout.description.hasTranslationDoF, uint8_t(native.m_HasTranslationDoF ? 1 : 0));
    return true;
}

namespace HumanDescriptionConversionDetail
{
// Field offsets of a value type count the header a boxed copy would have; the data starts after it.
bool ReadOffset(ScriptingClassPtr klass, const char* name, int32_t& offset)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name);
    if (field == nullptr)
        return false;
    offset = int32_t(ScriptingFieldGetOffset(field)) - int32_t(GetScriptingObjectLayout().headerSize);
    return offset >= 0;
}

ScriptingClassPtr FieldClass(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name);
    return field != nullptr ? ScriptingFieldGetTypeClass(field) : nullptr;
}
} // namespace HumanDescriptionConversionDetail
