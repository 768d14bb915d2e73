#include "Runtime/ParticleSystem/ParticleSystemScriptAccess.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <cstring>

const char* const kTriggerParticlesWrongTypeMessage = "Assigning trigger particles to the wrong event type!";

namespace
{
// The script's collision record is the kept one without its grouping id.
constexpr size_t kScriptCollisionEventSize = offsetof(ParticleCollisionEvent, groupInstanceID);
static_assert(kScriptCollisionEventSize == 40, "the script collision record is 40 bytes");

uint8_t FloatToColorChannel(float value)
{
    // The negated test sends NaN to 0 along with everything below the range.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint8_t(value * 255.0f + 0.5f);
}

// The records a script exchanges carry the axis of rotation and both accumulators.
void PrepareScriptRecords(ParticleStreams& streams)
{
    streams.RequireAxisOfRotation();
    streams.SetAccumulatorCount(ParticleStreams::kAccumulatorStreams);
}

// Sizes custom data stream index for count values: the capacity to count rounded up to 32, the
// length to at least the particle count, new entries zero.
dynamic_array<Vector4f>& SizeCustomData(ParticleStreams& streams, int32_t index, int32_t count)
{
    dynamic_array<Vector4f>& data = streams.customData[index];
    const size_t wanted = (size_t(count) + 31u) & ~size_t(31u);
    if (data.capacity() < wanted)
        data.reserve(wanted);
    const size_t particles = streams.GetParticleCount();
    data.resize(size_t(count) > particles ? size_t(count) : particles, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    return data;
}

bool IsCustomDataRequestValid(int32_t index, int32_t count)
{
    return uint32_t(index) <= 1u && count >= 0;
}

int32_t ActionOfTriggerList(const TriggerModule& trigger, int32_t type)
{
    switch (type)
    {
    case kTriggerListInside: return trigger.inside;
    case kTriggerListOutside: return trigger.outside;
    case kTriggerListEnter: return trigger.enter;
    case kTriggerListExit: return trigger.exit;
    default: return kTriggerActionIgnore;
    }
}

const dynamic_array<uint32_t>* ScriptTriggerList(const ParticleSystem& system, int32_t type)
{
    if (ActionOfTriggerList(*system.triggerModule, type) != kTriggerActionCallback)
        return nullptr;
    return &system.GetStreams().triggerLists[type];
}

// The game object of the grouping object (itself a game object, or a component on one); null when
// the object is gone or has none.
const GameObject* GroupingGameObject(const InstanceIDMap& map, int32_t groupInstanceID)
{
    Object* object = map.Find(groupInstanceID);
    if (object == nullptr)
        return nullptr;
    if (object->IsDerivedFrom(g_GameObjectClassRecord))
        return static_cast<GameObject*>(object);
    if (object->IsDerivedFrom(g_ComponentClassRecord))
        return static_cast<Component*>(object)->GetGameObject();
    return nullptr;
}
} // namespace

ColorRGBA GetScriptStartColor(const ParticleSystem& system)
{
    const ColorRGBA32 c = system.initialModule->startColor.maxColor;
    return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

ColorRGBA32 ColorToColor32(const ColorRGBA& color)
{
    return ColorRGBA32(FloatToColorChannel(color.r), FloatToColorChannel(color.g), FloatToColorChannel(color.b),
                       FloatToColorChannel(color.a));
}

void SetScriptStartColor(ParticleSystem& system, const ColorRGBA& color)
{
    system.initialModule->startColor.maxColor = ColorToColor32(color);
}

Vector3f GetScriptStartRotation3D(const ParticleSystem& system)
{
    const InitialModule& initial = *system.initialModule;
    return Vector3f(initial.startRotationX.scalar, initial.startRotationY.scalar, initial.startRotation.scalar);
}

void SetScriptStartRotation3D(ParticleSystem& system, const Vector3f& rotation)
{
    InitialModule& initial = *system.initialModule;
    initial.startRotationX.scalar = rotation.x;
    initial.startRotationX.Rebuild();
    initial.startRotationY.scalar = rotation.y;
    initial.startRotationY.Rebuild();
    initial.startRotation.scalar = rotation.z;
    initial.startRotation.Rebuild();
}

void SetScriptRandomSeed(ParticleSystem& system, int32_t seed)
{
    ParticleSystemMainState& main = system.GetMainState();
    main.autoRandomSeed = false;
    main.randomSeed = seed;
}

void ParticleSystem::GetParticles(ParticleSystemParticle* dst, int32_t count)
{
    ParticleStreams& streams = GetStreams();
    PrepareScriptRecords(streams);
    if (count <= 0)
        return;
    const uint32_t particles = streams.GetParticleCount();
    streams.ReadParticles(dst, uint32_t(count) < particles ? count : int32_t(particles), 0);
}

void ParticleSystem::SetCustomParticleData(const Vector4f* src, int32_t index, int32_t count)
{
    if (!IsCustomDataRequestValid(index, count))
        return;
    dynamic_array<Vector4f>& data = SizeCustomData(GetStreams(), index, count);
    if (count > 0)
        std::memcpy(data.data(), src, size_t(count) * sizeof(Vector4f));
}

void ParticleSystem::GetCustomParticleData(Vector4f* dst, int32_t index, int32_t count)
{
    if (!IsCustomDataRequestValid(index, count))
        return;
    const dynamic_array<Vector4f>& data = SizeCustomData(GetStreams(), index, count);
    if (count > 0)
        std::memcpy(dst, data.data(), size_t(count) * sizeof(Vector4f));
}

int32_t ParticleSystem::GetCollisionEventCount() const
{
    return int32_t(GetStreams().collisionEvents.size());
}

int32_t ParticleSystem::GetCollisionEvents(int32_t gameObjectId, void* dst, int32_t capacity) const
{
    const dynamic_array<ParticleCollisionEvent>& events = GetStreams().collisionEvents;
    const InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr || capacity <= 0)
        return 0;
    const size_t count = events.size();
    for (size_t i = 0; i < count; ++i)
    {
        const GameObject* owner = GroupingGameObject(*map, events[i].groupInstanceID);
        if (owner == nullptr || owner->GetInstanceID() != gameObjectId)
            continue;
        // Sorting by grouping id made this object's events one run.
        const int32_t group = events[i].groupInstanceID;
        uint8_t* out = static_cast<uint8_t*>(dst);
        int32_t copied = 0;
        for (size_t j = i; j < count && copied < capacity && events[j].groupInstanceID == group; ++j, ++copied)
            std::memcpy(out + size_t(copied) * kScriptCollisionEventSize, &events[j], kScriptCollisionEventSize);
        return copied;
    }
    return 0;
}

int32_t ParticleSystem::GetTriggerParticleCount(int32_t type) const
{
    const dynamic_array<uint32_t>* list = ScriptTriggerList(*this, type);
    return list != nullptr ? int32_t(list->size()) : 0;
}

int32_t ParticleSystem::GetTriggerParticles(int32_t type, ParticleSystemParticle* dst, int32_t capacity)
{
    const dynamic_array<uint32_t>* list = ScriptTriggerList(*this, type);
    if (list == nullptr || capacity <= 0)
        return 0;
    ParticleStreams& streams = GetStreams();
    PrepareScriptRecords(streams);
    // The enter and exit lists collect over the frame, so a particle removed by a later step can
    // leave an entry at or above the count: such entries are passed over.
    const size_t entries = list->size() < size_t(capacity) ? list->size() : size_t(capacity);
    const uint32_t particles = streams.GetParticleCount();
    int32_t copied = 0;
    for (size_t k = 0; k < entries; ++k)
        if ((*list)[k] < particles)
            streams.ReadParticles(dst + copied++, 1, (*list)[k]);
    return copied;
}

void ParticleSystem::SetTriggerParticles(int32_t type, const ParticleSystemParticle* src, int32_t offset,
                                         int32_t count)
{
    ParticleStreams& streams = GetStreams();
    PrepareScriptRecords(streams);
    // A type outside the lists has no entries, so its first write reports the error.
    const bool knownType = uint32_t(type) < uint32_t(ParticleStreams::kTriggerEventTypes);
    const size_t length = knownType ? streams.triggerLists[type].size() : 0;
    // Writing a particle clears its inside flag; a script's write must not.
    const bool insideFlags = streams.hasInsideFlags;
    streams.hasInsideFlags = false;
    for (int32_t k = 0; k < count; ++k)
    {
        // Unsigned, so that a negative offset is past the list rather than before it.
        const uint32_t i = uint32_t(offset) + uint32_t(k);
        if (i >= length)
        {
            EmitLogMessage(kTriggerParticlesWrongTypeMessage, 0, "", 0, kLogModeError, 0, 0, 0);
            break;
        }
        const uint32_t particle = streams.triggerLists[type][i];
        if (particle < streams.GetParticleCount())
            streams.WriteParticles(src + k, 1, particle);
    }
    streams.hasInsideFlags = insideFlags;
}
