#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/ClipBindings/AnimatorMessages.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"
#include "Runtime/Animation/Runtime/Controller/SkeletonMask.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/ScratchArray.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <sparsehash/dense_hash_set>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <utility>

namespace ClipSetBindingsDetail
{
enum ConstancyState : uint8_t
{
    kNotSeen = 0,
    kConstant = 2,
    kAnimated = 3,
};

constexpr uint16_t kTransformClassID = 4;
// Index maps hold 16-bit signed curve indices.
constexpr uint32_t kMaxClipCurves = 32767;

// The working entry of one unique value.
struct BindingSetEntry
{
    GenericBinding key;
    uint32_t valueType;
    int32_t index;
    uint8_t state;
    float constant[4];
};

typedef dynamic_array<BindingSetEntry> BindingSetEntries;

// The two rotation channels (quaternion 2, Euler 4) are one value.
inline uint32_t RotationAsOne(uint32_t attribute) { return attribute == 4 ? 2 : attribute; }

// The set holds positions in the build's entry list rather than the entries, so that its buckets
// are one word: every probe, the empty-bucket test and every growth copy touch 4 bytes instead of
// a whole entry, which keeps the table of a few thousand values inside the cache. The hash and the
// equality read the keys through the list, so the set's buckets, probes and growth steps (and
// with them the order in which it hands out its values) are those of a set of the entries.
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

struct BindingSetHash
{
    const BindingSetEntries* entries;
    size_t operator()(uint32_t entry) const
    {
        const GenericBinding& key = (*entries)[entry].key;
        return key.path ^ (RotationAsOne(key.attribute) * 65537u);
    }
};

struct BindingSetEqual
{
    const BindingSetEntries* entries;
    bool operator()(uint32_t x, uint32_t y) const
    {
        // The empty marker is no position, so no binding (not even one whose fields are all ones)
        // can pass for an empty bucket.
        if (x == y)
            return true;
        if (x == kNoEntry || y == kNoEntry)
            return false;
        const GenericBinding& a = (*entries)[x].key;
        const GenericBinding& b = (*entries)[y].key;
        if (a.path != b.path || a.script != b.script || a.classID != b.classID || a.isPPtrCurve != b.isPPtrCurve)
            return false;
        if (RotationAsOne(a.attribute) != RotationAsOne(b.attribute))
            return false;
        const bool bothRotations = RotationAsOne(a.attribute) == 2;
        return bothRotations || a.customType == b.customType;
    }
};

typedef google::dense_hash_set<uint32_t, BindingSetHash, BindingSetEqual> BindingSet;

BindingSetEntry EntryFor(const GenericBinding& binding)
{
    BindingSetEntry entry;
    entry.key = binding;
    entry.valueType = kUnsetType;
    entry.index = -1;
    entry.state = kNotSeen;
    memset(entry.constant, 0, sizeof(entry.constant));
    return entry;
}

// Position 0, rotation 1, scale 2; other channels after them.
int ChannelGroup(uint32_t channel)
{
    switch (channel)
    {
        case 1: return 0;
        case 2:
        case 4: return 1;
        case 3: return 2;
        default: return 3;
    }
}

// Animated values first; transforms before every other class, by channel group and path; other
// classes by reference flag, custom type, path, script and attribute. The order is written as two
// words and a tail compared in turn, so that each comparison of the sort is a few integer compares
// on the list itself rather than reads of two entries and a field-by-field walk.
struct SortKey
{
    uint64_t high;
    uint64_t low;
    uint32_t tail;
    BindingSetEntry* entry;
};

inline bool operator<(const SortKey& x, const SortKey& y)
{
    if (x.high != y.high)
        return x.high < y.high;
    if (x.low != y.low)
        return x.low < y.low;
    return x.tail < y.tail;
}

// high: the state reversed (bits 56-63), the class with transforms as 0 and any other id one up
// (17 bits from bit 39), then for a transform its channel group (from bit 31), for another class
// its reference flag (bits 31-38) and custom type (bits 23-30). low: the path (high half), then
// for another class the script with its sign flipped, so that the unsigned compare orders it as
// signed. tail: another class's attribute with the two rotation channels as one; two transforms
// of one group and path tie, as their order leaves them.
SortKey SortKeyOf(BindingSetEntry& entry)
{
    const GenericBinding& key = entry.key;
    SortKey sortKey;
    sortKey.entry = &entry;
    const uint64_t state = uint64_t(uint8_t(0xFFu - entry.state)) << 56;
    if (key.classID == kTransformClassID)
    {
        sortKey.high = state | uint64_t(ChannelGroup(key.attribute)) << 31;
        sortKey.low = uint64_t(key.path) << 32;
        sortKey.tail = 0;
        return sortKey;
    }
    sortKey.high = state | (uint64_t(key.classID) + 1) << 39 | uint64_t(key.isPPtrCurve) << 31 |
                   uint64_t(key.customType) << 23;
    sortKey.low = uint64_t(key.path) << 32 | (uint32_t(key.script) ^ 0x80000000u);
    sortKey.tail = RotationAsOne(key.attribute);
    return sortKey;
}

uint32_t TransformValueType(uint32_t channel)
{
    switch (channel)
    {
        case 1: return kPositionType;
        case 2:
        case 4: return kQuaternionType;
        case 3: return kScaleType;
        default: return kUnsetType;
    }
}

// The working state of one build: the clips that take part and the allocations made so far, so
// that a refused allocation frees everything.
struct ClipSetBuild
{
    RuntimeAllocator* allocator;
    ClipSet* set;
    // Per clip of the list: its record and binding list when it takes part, else null.
    ClipBindingMap** records;
    const dynamic_array<GenericBinding>** bindingLists;
    const ClipMuscleConstant** muscleClips;
    uint32_t clipCount;
    bool failed;

    dynamic_array<GenericBinding> genericBindings{kMemTempAlloc};
    dynamic_array<GenericBinding> referenceBindings{kMemTempAlloc};
    dynamic_array<TransformBinding> transformBindings{kMemTempAlloc};
    dynamic_array<float> constantValues{kMemTempAlloc};
    uint32_t animatedTransformCount = 0;
};

uint32_t CountClipCurves(const dynamic_array<GenericBinding>& bindings)
{
    uint32_t curves = 0;
    for (const GenericBinding& binding : bindings)
        curves += TransformComponentCount(binding);
    return curves;
}

// Notes each binding's entry in entryOfBinding, so that mapping the clip later needs no second
// lookup.
void CollectClip(BindingSet& set, BindingSetEntries& entries, const dynamic_array<GenericBinding>& bindings,
                 const ClipMuscleConstant& muscle, uint32_t* entryOfBinding)
{
    const Clip* clip = muscle.m_Clip.Get();
    const uint32_t firstConstant = clip != nullptr ? clip->m_StreamedClip.curveCount + clip->m_DenseClip.m_CurveCount : 0;
    const uint32_t constantCount = clip != nullptr ? clip->m_ConstantClip.dataSize : 0;
    const float* constants = clip != nullptr ? clip->m_ConstantClip.data.Get() : nullptr;
    uint32_t curve = 0;
    for (const GenericBinding& binding : bindings)
    {
        const uint32_t components = TransformComponentCount(binding);
        // The candidate goes at the end of the list; a binding of a value already there takes it back.
        const uint32_t fresh = uint32_t(entries.size());
        entries.push_back(EntryFor(binding));
        const std::pair<BindingSet::iterator, bool> inserted = set.insert(fresh);
        if (!inserted.second)
            entries.pop_back();
        *entryOfBinding++ = *inserted.first;
        BindingSetEntry& entry = entries[*inserted.first];
        if (binding.classID == kTransformClassID && clip != nullptr && curve >= firstConstant)
        {
            const uint32_t first = curve - firstConstant;
            // The clip's load check has matched its curve layout with its constant curves.
            assert(first + components <= constantCount);
            (void)constantCount;
            const float* values = constants + first;
            if (entry.state == kNotSeen)
            {
                entry.state = kConstant;
                memcpy(entry.constant, values, components * sizeof(float));
            }
            else if (entry.state == kConstant && memcmp(entry.constant, values, components * sizeof(float)) != 0)
                entry.state = kAnimated;
        }
        else
            entry.state = kAnimated;
        curve += components;
    }
}

void AssignIndices(const dynamic_array<SortKey>& sorted)
{
    int32_t next[5] = {}; // position, rotation, scale, generic, object reference
    for (const SortKey& sortKey : sorted)
    {
        BindingSetEntry* entry = sortKey.entry;
        const GenericBinding& key = entry->key;
        int slot = -1;
        if (key.classID == kTransformClassID)
        {
            entry->valueType = TransformValueType(key.attribute);
            slot = entry->valueType == kPositionType ? 0 : entry->valueType == kQuaternionType ? 1 : entry->valueType == kScaleType ? 2 : -1;
        }
        else if (key.isPPtrCurve != 0)
        {
            entry->valueType = kIntType;
            slot = 4;
        }
        else if (IsMuscleBinding(key))
            entry->valueType = kUnsetType;
        else
        {
            entry->valueType = kFloatType;
            slot = 3;
        }
        entry->index = slot >= 0 ? next[slot]++ : -1;
    }
}

void EmitLists(ClipSetBuild& build, const dynamic_array<SortKey>& sorted)
{
    for (const SortKey& sortKey : sorted)
    {
        const BindingSetEntry* entry = sortKey.entry;
        const GenericBinding& key = entry->key;
        if (key.classID == kTransformClassID)
        {
            build.transformBindings.push_back(TransformBinding{key.path, key.attribute});
            if (entry->state == kAnimated)
                build.animatedTransformCount = uint32_t(build.transformBindings.size());
            else
            {
                const uint32_t count = key.attribute == 2 ? 4 : 3;
                for (uint32_t i = 0; i < count; ++i)
                    build.constantValues.push_back(entry->constant[i]);
            }
        }
        else if (key.isPPtrCurve != 0)
            build.referenceBindings.push_back(key);
        else if (!IsMuscleBinding(key))
            build.genericBindings.push_back(key);
    }
}

int16_t* AllocateMap(ClipSetBuild& build, uint32_t count)
{
    if (count == 0)
        return nullptr;
    int16_t* map = static_cast<int16_t*>(build.allocator->Allocate(count * sizeof(int16_t), alignof(int16_t)));
    if (map == nullptr)
    {
        build.failed = true;
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i)
        map[i] = -1;
    return map;
}

void MapClip(ClipSetBuild& build, const BindingSetEntries& entries, const uint32_t* entryOfBinding, ClipBindingMap& record,
             const dynamic_array<GenericBinding>& bindings, const ClipMuscleConstant& muscle, const uint32_t counts[5])
{
    const uint32_t positions = counts[0], rotations = counts[1], scales = counts[2];
    record.m_PositionIndex = AllocateMap(build, positions);
    record.m_RotationIndex = AllocateMap(build, rotations);
    record.m_EulerIndex = AllocateMap(build, rotations);
    record.m_EulerOrder = AllocateMap(build, rotations);
    record.m_ScaleIndex = AllocateMap(build, scales);
    record.m_FloatIndex = AllocateMap(build, counts[3]);
    record.m_ReferenceIndex = AllocateMap(build, counts[4]);
    if (build.failed)
        return;
    uint32_t curve = 0;
    uint32_t pastLastAnimated = 0;
    for (const GenericBinding& binding : bindings)
    {
        const uint32_t components = TransformComponentCount(binding);
        const BindingSetEntry& entry = entries[*entryOfBinding++];
        const int16_t value = int16_t(curve);
        switch (entry.valueType)
        {
            case kFloatType: record.m_FloatIndex[entry.index] = value; break;
            case kIntType: record.m_ReferenceIndex[entry.index] = value; break;
            case kPositionType: record.m_PositionIndex[entry.index] = value; break;
            case kScaleType: record.m_ScaleIndex[entry.index] = value; break;
            case kQuaternionType:
                if (binding.attribute == 2)
                    record.m_RotationIndex[entry.index] = value;
                else
                {
                    record.m_EulerIndex[entry.index] = value;
                    record.m_EulerOrder[entry.index] = int16_t(int(binding.customType) - 10);
                }
                break;
            default: break;
        }
        curve += components;
        if (entry.state == kAnimated)
            pastLastAnimated = curve;
    }
    int32_t highestMuscleCurve = -1;
    for (int32_t index : muscle.m_IndexArray)
        highestMuscleCurve = std::max(highestMuscleCurve, index);
    record.m_CurveCount = std::max(pastLastAnimated, uint32_t(highestMuscleCurve + 1));
}

void BuildClipSetBindings(ClipSetBuild& build)
{
    size_t bindingCount = 0;
    for (uint32_t i = 0; i < build.clipCount; ++i)
        if (build.bindingLists[i] != nullptr)
            bindingCount += build.bindingLists[i]->size();
    // Per binding of every clip taking part, in clip order: the position of its value's entry.
    dynamic_array<uint32_t> entryOfBinding{kMemTempAlloc};
    entryOfBinding.resize_uninitialized(bindingCount);

    BindingSetEntries entries{kMemTempAlloc};
    BindingSet set(0, BindingSetHash{&entries}, BindingSetEqual{&entries});
    set.set_empty_key(kNoEntry);
    uint32_t* nextEntryOfBinding = entryOfBinding.data();
    for (uint32_t i = 0; i < build.clipCount; ++i)
        if (build.bindingLists[i] != nullptr)
        {
            CollectClip(set, entries, *build.bindingLists[i], *build.muscleClips[i], nextEntryOfBinding);
            nextEntryOfBinding += build.bindingLists[i]->size();
        }

    // The entry list no longer grows, so pointers into it hold from here on. The sort takes the
    // values in the set's order.
    dynamic_array<SortKey> sorted{kMemTempAlloc};
    sorted.reserve(set.size());
    for (uint32_t entry : set)
        sorted.push_back(SortKeyOf(entries[entry]));
    std::sort(sorted.begin(), sorted.end());
    AssignIndices(sorted);
    EmitLists(build, sorted);

    uint32_t counts[5] = {};
    for (const TransformBinding& transform : build.transformBindings)
    {
        const uint32_t type = TransformValueType(transform.m_Channel);
        counts[type == kPositionType ? 0 : type == kQuaternionType ? 1 : 2] += type != kUnsetType ? 1 : 0;
    }
    counts[3] = uint32_t(build.genericBindings.size());
    counts[4] = uint32_t(build.referenceBindings.size());
    nextEntryOfBinding = entryOfBinding.data();
    for (uint32_t i = 0; i < build.clipCount && !build.failed; ++i)
        if (build.bindingLists[i] != nullptr)
        {
            MapClip(build, entries, nextEntryOfBinding, *build.records[i], *build.bindingLists[i], *build.muscleClips[i],
                    counts);
            nextEntryOfBinding += build.bindingLists[i]->size();
        }
}

ValueArrayConstant* CreateValueDescription(const ClipSetBuild& build, RuntimeAllocator& allocator)
{
    const uint32_t generic = uint32_t(build.genericBindings.size());
    const uint32_t references = uint32_t(build.referenceBindings.size());
    const uint32_t transforms = uint32_t(build.transformBindings.size());
    ValueArrayConstant* description = CreateUniformValueArrayConstant(kFloatType, generic + references + transforms, allocator);
    if (description == nullptr)
        return nullptr;
    ValueConstant* entries = description->m_ValueArray.Get();
    uint32_t entry = 0;
    for (uint32_t i = 0; i < generic; ++i, ++entry)
        entries[entry] = ValueConstant{build.genericBindings[i].attribute, kFloatType, i};
    for (uint32_t i = 0; i < references; ++i, ++entry)
        entries[entry] = ValueConstant{build.referenceBindings[i].attribute, kIntType, i};
    uint32_t next[3] = {};
    for (uint32_t i = 0; i < transforms; ++i, ++entry)
    {
        const TransformBinding& transform = build.transformBindings[i];
        const uint32_t type = TransformValueType(transform.m_Channel);
        const int slot = type == kPositionType ? 0 : type == kQuaternionType ? 1 : type == kScaleType ? 2 : -1;
        entries[entry] = ValueConstant{transform.m_Path, type, slot >= 0 ? next[slot]++ : 0xFFFFFFFFu};
    }
    return description;
}

template<class T>
T* CopyArray(const dynamic_array<T>& source, RuntimeAllocator& allocator, bool& failed)
{
    if (source.empty())
        return nullptr;
    T* copy = static_cast<T*>(allocator.Allocate(source.size() * sizeof(T), alignof(T)));
    if (copy == nullptr)
    {
        failed = true;
        return nullptr;
    }
    memcpy(copy, source.data(), source.size() * sizeof(T));
    return copy;
}

void ReportTooManyCurves(const AnimationClip& clip)
{
    char message[512];
    snprintf(message, sizeof(message), AnimatorMessages::kTooManyCurvesForSetFormat, clip.GetName());
    EmitLogMessage(message, 0, "", 0, kLogModeWarning, clip.GetInstanceID(), 0, 0);
}

// A flag per value: float values always; others when a mask entry of positive weight names the
// value's path (a value of path 0 by any entry of positive weight).
void FillLayerMask(ValueArrayBoolMask& mask, const ValueArrayConstant& description, const SkeletonMask* skeletonMask)
{
    if (skeletonMask == nullptr || skeletonMask->m_DataCount == 0)
    {
        FillValueArrayBoolMask(mask, 1);
        return;
    }
    const SkeletonMaskElement* elements = skeletonMask->m_Data.Get();
    bool anyWeighted = false;
    for (uint32_t e = 0; e < skeletonMask->m_DataCount; ++e)
        anyWeighted = anyWeighted || elements[e].m_Weight > 0.0f;
    const ValueConstant* values = description.m_ValueArray.Get();
    for (uint32_t v = 0; v < description.m_Count; ++v)
    {
        const ValueConstant& value = values[v];
        bool set = value.m_Type == kFloatType || (value.m_ID == 0 && anyWeighted);
        for (uint32_t e = 0; e < skeletonMask->m_DataCount && !set; ++e)
            set = elements[e].m_Weight > 0.0f && elements[e].m_PathHash == value.m_ID;
        uint8_t* flags = nullptr;
        switch (value.m_Type)
        {
            case kFloatType: flags = mask.m_FloatValues.Get(); break;
            case kIntType: flags = mask.m_IntValues.Get(); break;
            case kPositionType: flags = mask.m_PositionValues.Get(); break;
            case kQuaternionType: flags = mask.m_QuaternionValues.Get(); break;
            case kScaleType: flags = mask.m_ScaleValues.Get(); break;
            default: break;
        }
        if (flags != nullptr)
            flags[value.m_Index] = set ? 1 : 0;
    }
}

AnimationClip* ResolveClip(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_AnimationClipClassRecord) ? static_cast<AnimationClip*>(object)
                                                                                   : nullptr;
}
} // namespace ClipSetBindingsDetail

uint32_t TransformComponentCount(const GenericBinding& binding)
{
    if (binding.classID != ClipSetBindingsDetail::kTransformClassID)
        return 1;
    switch (binding.attribute)
    {
        case 1:
        case 3:
        case 4: return 3;
        case 2: return 4;
        default: return 1;
    }
}

ClipSetBindings* CreateClipSetBindings(uint32_t layerCount, AnimationClip* const* clips, uint32_t clipCount,
                                       const ValueArrayConstant* parameters, RuntimeAllocator& allocator)
{
    using namespace ClipSetBindingsDetail;
    // One word per clip each; small lists stay off the heap.
    ScratchArray<ClipBindingMap*> records(clipCount);
    ScratchArray<const dynamic_array<GenericBinding>*> bindingLists(clipCount);
    ScratchArray<const ClipMuscleConstant*> muscleClips(clipCount);
    if (records.size() != clipCount || bindingLists.size() != clipCount || muscleClips.size() != clipCount)
        return nullptr;

    const uint32_t parameterCount = parameters != nullptr ? parameters->m_Count : 0;
    ClipSet* set = CreateClipSet(clipCount, layerCount, parameterCount, allocator);
    if (set == nullptr)
        return nullptr;
    set->m_ReferenceEntrySize = int32_t(sizeof(int32_t));

    ClipSetBuild build;
    build.allocator = &allocator;
    build.set = set;
    build.records = records.data();
    build.bindingLists = bindingLists.data();
    build.muscleClips = muscleClips.data();
    build.clipCount = clipCount;
    build.failed = false;
    bool reportedTooManyCurves = false;
    for (uint32_t i = 0; i < clipCount; ++i)
    {
        ClipBindingMap& record = set->m_Clips[i];
        record.m_Clip = clips[i];
        records[i] = nullptr;
        bindingLists[i] = nullptr;
        muscleClips[i] = nullptr;
        const ClipMuscleConstant* muscle = clips[i] != nullptr ? clips[i]->GetMuscleClipIfValid() : nullptr;
        if (muscle == nullptr)
            continue;
        const dynamic_array<GenericBinding>& bindings = clips[i]->m_ClipBindingConstant.genericBindings;
        if (CountClipCurves(bindings) > kMaxClipCurves)
        {
            if (!reportedTooManyCurves)
                ReportTooManyCurves(*clips[i]);
            reportedTooManyCurves = true;
            continue;
        }
        set->m_HasMotionCurves = set->m_HasMotionCurves || ClipHasMotionCurves(*muscle);
        records[i] = &record;
        bindingLists[i] = &bindings;
        muscleClips[i] = muscle;
        record.m_ReferenceObjects = clips[i]->m_ClipBindingConstant.pptrCurveMapping.data();
    }

    BuildClipSetBindings(build);
    if (!build.failed)
        set->m_ValueDescription = CreateValueDescription(build, allocator);
    build.failed = build.failed || set->m_ValueDescription == nullptr;

    if (!build.failed && parameters != nullptr)
        for (uint32_t i = 0; i < build.genericBindings.size(); ++i)
        {
            const GenericBinding& binding = build.genericBindings[i];
            if (binding.classID != 95)
                continue;
            const int32_t parameter = FindValueConstantIndex(parameters, binding.attribute);
            if (parameter >= 0)
                set->m_ParameterMap[parameter] = int32_t(i);
        }
    if (!build.failed)
    {
        static const char kGravityWeight[] = "GravityWeight";
        const uint32_t gravityID = Crc32Finish(Crc32Update(Crc32Init(), kGravityWeight, sizeof(kGravityWeight) - 1));
        const int32_t entry = FindValueConstantIndex(set->m_ValueDescription, gravityID);
        set->m_GravityWeightIndex = entry >= 0 ? int32_t(set->m_ValueDescription->m_ValueArray[entry].m_Index) : -1;
    }

    ClipSetBindings* result = nullptr;
    if (!build.failed)
        result = static_cast<ClipSetBindings*>(allocator.Allocate(sizeof(ClipSetBindings), alignof(ClipSetBindings)));
    if (result == nullptr)
    {
        DestroyClipSet(set, allocator);
        return nullptr;
    }
    memset(result, 0, sizeof(*result));
    result->m_ClipSet = set;
    bool failed = false;
    result->m_GenericBindingCount = uint32_t(build.genericBindings.size());
    result->m_GenericBindings = CopyArray(build.genericBindings, allocator, failed);
    result->m_ReferenceBindingCount = uint32_t(build.referenceBindings.size());
    result->m_ReferenceBindings = CopyArray(build.referenceBindings, allocator, failed);
    result->m_AnimatedTransformCount = build.animatedTransformCount;
    result->m_TransformBindingCount = uint32_t(build.transformBindings.size());
    result->m_TransformBindings = CopyArray(build.transformBindings, allocator, failed);
    result->m_ConstantValueCount = uint32_t(build.constantValues.size());
    result->m_ConstantValues = CopyArray(build.constantValues, allocator, failed);
    if (failed)
    {
        FreeClipBlobArrays(result, allocator);
        return nullptr;
    }
    return result;
}

ClipSetBindings* CreateClipSetBindingsForClips(AnimationClip* const* clips, uint32_t clipCount, RuntimeAllocator& allocator)
{
    return CreateClipSetBindings(1, clips, clipCount, nullptr, allocator);
}

ClipSetBindings* CreateControllerClipSetBindings(const ControllerConstant* controller, AnimationClip* const* clips,
                                                 uint32_t clipCount, RuntimeAllocator& allocator)
{
    if (controller == nullptr)
        return nullptr;
    ClipSetBindings* bindings =
        CreateClipSetBindings(controller->m_LayerCount, clips, clipCount, controller->m_Values.Get(), allocator);
    if (bindings == nullptr)
        return nullptr;
    ClipSet& set = *bindings->m_ClipSet;
    for (uint32_t i = 0; i < controller->m_LayerCount; ++i)
    {
        ValueArrayBoolMask* mask = AllocValueArrayBoolMask(*set.m_ValueDescription, allocator);
        if (mask == nullptr)
        {
            FreeClipBlobArrays(bindings, allocator);
            return nullptr;
        }
        set.m_LayerMasks[i] = mask;
        const LayerConstant* layer = GetLinkedRecord(controller->m_LayerArray, i);
        ClipSetBindingsDetail::FillLayerMask(*mask, *set.m_ValueDescription,
                                             layer != nullptr ? layer->m_SkeletonMask.Get() : nullptr);
    }
    return bindings;
}

ClipSetBindings* CreateControllerClipSetBindingsFromIDs(const ControllerConstant* controller, const int32_t* clipIDs,
                                                        uint32_t clipCount, RuntimeAllocator& allocator)
{
    dynamic_array<AnimationClip*> clips{kMemDynamicArray};
    clips.resize_uninitialized(clipCount);
    for (uint32_t i = 0; i < clipCount; ++i)
        clips[i] = ClipSetBindingsDetail::ResolveClip(clipIDs[i]);
    return CreateControllerClipSetBindings(controller, clips.data(), clipCount, allocator);
}

void FreeClipBlobArrays(ClipSetBindings* bindings, RuntimeAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    allocator.Deallocate(bindings->m_GenericBindings);
    allocator.Deallocate(bindings->m_ReferenceBindings);
    allocator.Deallocate(bindings->m_TransformBindings);
    allocator.Deallocate(bindings->m_ConstantValues);
    DestroyClipSet(bindings->m_ClipSet, allocator);
    allocator.Deallocate(bindings);
}
