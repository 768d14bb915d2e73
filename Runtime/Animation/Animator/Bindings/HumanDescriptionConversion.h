#pragma once
// The human description between its native form (HumanDescription.h: what the avatar builder
// and StripUnusedTransforms read) and the value scripts pass (ZanthEngine.HumanDescription with its
// HumanBone and SkeletonBone arrays). Field offsets and element sizes come from the running runtime,
// so the conversion follows whatever word size and layout it has. Names are taken as they come; a
// missing array gives an empty list. Main thread: it reads and creates managed objects.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

struct HumanBoneDescription;
struct HumanDescription;
struct HumanLimit;
struct SkeletonBone;

// Where each field of the script's values lies in this runtime, in bytes from the start of the
// value's data (as in an array element or an unboxed value).
struct ManagedHumanDescriptionLayout
{
    ScriptingClassPtr humanBoneClass;
    ScriptingClassPtr skeletonBoneClass;
    int32_t humanBoneSize;
    int32_t skeletonBoneSize;
    struct
    {
        int32_t min, max, center, axisLength, useDefaultValues;
    } limit;
    struct
    {
        int32_t boneName, humanName, limit;
    } humanBone;
    struct
    {
        int32_t name, parentName, position, rotation, scale;
    } skeletonBone;
    struct
    {
        // The seven settings in the native description's order, arm twist to feet spacing.
        int32_t human, skeleton, settings[7], hasTranslationDoF;
    } description;
};

// False (layout untouched) when the engine assembly lacks one of the classes or fields.
bool ReadManagedHumanDescriptionLayout(ManagedHumanDescriptionLayout& layout);

// Element converters; `managed` is the element's data.
void BoneLimitFromManaged(const ManagedHumanDescriptionLayout& layout, const void* managed, HumanLimit& limit);
void BoneLimitToManaged(const ManagedHumanDescriptionLayout& layout, const HumanLimit& limit, void* managed);
void HumanBoneFromManaged(const ManagedHumanDescriptionLayout& layout, const void* managed, HumanBoneDescription& bone);
void HumanBoneToManaged(const ManagedHumanDescriptionLayout& layout, const HumanBoneDescription& bone, void* managed);
void SkeletonBoneFromManaged(const ManagedHumanDescriptionLayout& layout, const void* managed, SkeletonBone& bone);
void SkeletonBoneToManaged(const ManagedHumanDescriptionLayout& layout, const SkeletonBone& bone, void* managed);

// `managed` is the data of a ZanthEngine.HumanDescription value. Replaces both bone lists, the
// settings and the translation flag of `native` and leaves its root motion bone name alone; false
// (native untouched) when the layout cannot be read or a bone array holds elements of another class.
bool HumanDescriptionFromManaged(const void* managed, HumanDescription& native);
// Writes new bone arrays, the settings and the flag into the value; false (value untouched) when
// the layout cannot be read or an array cannot be made.
bool HumanDescriptionToManaged(const HumanDescription& native, void* managed);
