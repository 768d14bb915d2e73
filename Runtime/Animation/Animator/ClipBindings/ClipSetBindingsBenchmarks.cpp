// The clip set build: CreateClipSetBindings (and its release) over 50 clips of 200 bindings each
// (positions, rotations by quaternion or Euler curves, floats, and scales held constant in every
// clip), beside a plain build of the same result with std::unordered_set: the same collect with
// the same constant checks, std::sort with the same order and a second pass writing the same
// per-clip index maps. The engine path must stay within 1.5 times its anchor.
// goal BM_CreateClipSetBindings <= 1.5 x BM_StdUnorderedSetClipSetBuild

#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"

#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/ClipBindings/Testing/AnimatorBenchStartup.h"
#include "Runtime/Animation/Runtime/Clips/Clip.h"
#include "Runtime/Animation/Runtime/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Testing/AnimationClipClasses.h"
#include "Runtime/BaseClasses/Testing/BenchObjectModule.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Utilities/Crc32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace ClipSetBindingsBenchmarksDetail
{
constexpr uint32_t kClipCount = 50;
constexpr uint32_t kBindingsPerClip = 200;
constexpr uint32_t kConstantScales = 50;

const bool g_ClipSetBenchClassesRegistered =
    (BenchObjectModule::AddBenchClassRegistration(&RegisterAnimationClipClasses), true);

GenericBinding Binding(uint32_t path, uint32_t attribute, uint16_t classID, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = classID;
    binding.customType = customType;
    return binding;
}

// Paths and property keys are CRC-32 hashes of names, as a clip's bindings hold them.
uint32_t NameHash(const char* prefix, uint32_t number)
{
    char name[64];
    snprintf(name, sizeof(name), "%s%u", prefix, number);
    return Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name)));
}

// 150 animated bindings (50 positions, 50 rotations, 50 floats; every clip starts at another path
// so that the set holds more values than one clip), then 50 scales on constant curves.
struct ClipList
{
    ClipList()
    {
        AnimatorBenchStartup::StartObjectModuleOnce();
        BuildCrcTable();
        for (uint32_t c = 0; c < kClipCount; ++c)
        {
            AnimationClip* clip = static_cast<AnimationClip*>(
                Object::CreateByFactory(&g_AnimationClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            dynamic_array<GenericBinding>& bindings = clip->m_ClipBindingConstant.genericBindings;
            uint32_t animatedCurves = 0;
            for (uint32_t k = 0; k < 50; ++k)
            {
                const uint32_t path = NameHash("Root/Bone", (c * 7u + k) % 120u);
                bindings.push_back(Binding(path, 1, 4));
                bindings.push_back(c % 2 == 0 ? Binding(path, 2, 4) : Binding(path, 4, 4, 10 + 2));
                bindings.push_back(Binding(path, NameHash("m_Weight", k), 114));
                animatedCurves += 3 + (c % 2 == 0 ? 4 : 3) + 1;
            }
            RuntimeAllocator& allocator = clip->GetClipAllocator();
            Clip* curves = AllocClip(allocator);
            curves->m_StreamedClip.curveCount = animatedCurves;
            AllocBlobWordArray(curves->m_ConstantClip.dataSize, curves->m_ConstantClip.data, 3 * kConstantScales, allocator);
            for (uint32_t k = 0; k < kConstantScales; ++k)
            {
                bindings.push_back(Binding(NameHash("Root/Prop", k), 3, 4));
                for (uint32_t i = 0; i < 3; ++i)
                    curves->m_ConstantClip.data.Get()[3 * k + i] = 1.0f;
            }
            clip->SetRuntimeClip(CreateClipMuscleConstant(curves, allocator), 64);
            clips.push_back(clip);
        }
    }
    std::vector<AnimationClip*> clips;
};

ClipList& Clips()
{
    static ClipList* list = new ClipList();
    return *list;
}

void BM_CreateClipSetBindings(benchmark::State& state)
{
    ClipList& list = Clips();
    LabelRuntimeAllocator allocator(kMemAnimation);
    for (auto _ : state)
    {
        ClipSetBindings* bindings = CreateClipSetBindings(1, list.clips.data(), kClipCount, nullptr, allocator);
        benchmark::DoNotOptimize(bindings);
        FreeClipBlobArrays(bindings, allocator);
    }
}
BENCHMARK(BM_CreateClipSetBindings);

// The anchor: the same work over the standard containers.
struct PlainEntry
{
    GenericBinding key;
    mutable uint32_t type;
    mutable int32_t index;
    mutable uint8_t state;
    mutable float constant[4];
};

uint32_t OneRotation(uint32_t attribute) { return attribute == 4 ? 2 : attribute; }

struct PlainHash
{
    size_t operator()(const PlainEntry& e) const { return e.key.path ^ (OneRotation(e.key.attribute) * 65537u); }
};
struct PlainEqual
{
    bool operator()(const PlainEntry& x, const PlainEntry& y) const
    {
        const GenericBinding &a = x.key, &b = y.key;
        return a.path == b.path && a.script == b.script && a.classID == b.classID && a.isPPtrCurve == b.isPPtrCurve &&
               OneRotation(a.attribute) == OneRotation(b.attribute) &&
               (OneRotation(a.attribute) == 2 || a.customType == b.customType);
    }
};

int Group(uint32_t channel) { return channel == 1 ? 0 : channel == 2 || channel == 4 ? 1 : channel == 3 ? 2 : 3; }

bool PlainBefore(const PlainEntry* x, const PlainEntry* y)
{
    if (x->state != y->state)
        return x->state > y->state;
    const GenericBinding &a = x->key, &b = y->key;
    const int ca = a.classID == 4 ? -1 : int(a.classID), cb = b.classID == 4 ? -1 : int(b.classID);
    if (ca != cb)
        return ca < cb;
    if (a.classID == 4)
        return Group(a.attribute) != Group(b.attribute) ? Group(a.attribute) < Group(b.attribute) : a.path < b.path;
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script != b.script)
        return a.script < b.script;
    return OneRotation(a.attribute) < OneRotation(b.attribute);
}

void BM_StdUnorderedSetClipSetBuild(benchmark::State& state)
{
    ClipList& list = Clips();
    for (auto _ : state)
    {
        std::unordered_set<PlainEntry, PlainHash, PlainEqual> set;
        for (AnimationClip* clip : list.clips)
        {
            const Clip& curves = *clip->GetMuscleClipIfValid()->m_Clip.Get();
            const uint32_t firstConstant = curves.m_StreamedClip.curveCount + curves.m_DenseClip.m_CurveCount;
            uint32_t c = 0;
            for (const GenericBinding& binding : clip->m_ClipBindingConstant.genericBindings)
            {
                const uint32_t n = TransformComponentCount(binding);
                PlainEntry fresh{binding, 10, -1, 0, {}};
                const PlainEntry& entry = *set.insert(fresh).first;
                if (binding.classID == 4 && c >= firstConstant)
                {
                    const float* values = curves.m_ConstantClip.data.Get() + (c - firstConstant);
                    if (entry.state == 0)
                    {
                        entry.state = 2;
                        memcpy(entry.constant, values, n * sizeof(float));
                    }
                    else if (entry.state == 2 && memcmp(entry.constant, values, n * sizeof(float)) != 0)
                        entry.state = 3;
                }
                else
                    entry.state = 3;
                c += n;
            }
        }
        std::vector<const PlainEntry*> sorted;
        for (const PlainEntry& entry : set)
            sorted.push_back(&entry);
        std::sort(sorted.begin(), sorted.end(),
                  [](const PlainEntry* x, const PlainEntry* y) { return PlainBefore(x, y); });
        int32_t next[4] = {};
        for (const PlainEntry* entry : sorted)
        {
            const int kind = entry->key.classID == 4 ? Group(entry->key.attribute) : 3;
            entry->type = uint32_t(kind);
            entry->index = next[kind]++;
        }
        std::vector<std::vector<int16_t>> maps;
        for (AnimationClip* clip : list.clips)
        {
            std::vector<int16_t> clipMaps[5];
            for (int kind = 0; kind < 4; ++kind)
                clipMaps[kind].assign(size_t(next[kind]), int16_t(-1));
            clipMaps[4].assign(size_t(next[1]), int16_t(-1));
            int16_t c = 0;
            for (const GenericBinding& binding : clip->m_ClipBindingConstant.genericBindings)
            {
                PlainEntry probe{binding, 10, -1, 0, {}};
                const PlainEntry& entry = *set.find(probe);
                const int kind = entry.type == 1 && binding.attribute == 4 ? 4 : int(entry.type);
                clipMaps[kind][size_t(entry.index)] = c;
                c = int16_t(c + int16_t(TransformComponentCount(binding)));
            }
            for (std::vector<int16_t>& map : clipMaps)
                maps.push_back(std::move(map));
        }
        benchmark::DoNotOptimize(maps.data());
    }
}
BENCHMARK(BM_StdUnorderedSetClipSetBuild);
} // namespace ClipSetBindingsBenchmarksDetail
