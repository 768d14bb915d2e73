#pragma once
// The base of every analytics event: its name, queue flags and millisecond timestamp, written
// through the engine's JSON writer into the one-line text a queued event carries into a data block.
// Derived events call the base SerializeFields first, so "ts" is always the first field. Built,
// serialized once and destroyed on the thread that queues it.

#include <cstdint>
#include <string>

class JsonWriter;
struct QueuedCloudEvent;

class CloudEvent
{
public:
    CloudEvent(const char* name, uint32_t flags) : m_Name(name), m_Flags(flags) {}
    virtual ~CloudEvent() {}

    // Writes the event's fields into the writer's current object: "ts" here.
    virtual void SerializeFields(JsonWriter& writer);
    // Replaces the queued event's text: {"type":"prefix.name.vN","msg":{fields}} for a version,
    // {"type":"name",fields} for version 0.
    void SerializeInto(QueuedCloudEvent& event, uint32_t version, const char* prefix);

    const std::string& GetName() const { return m_Name; }
    uint32_t GetFlags() const { return m_Flags; }
    uint64_t GetTimestamp() const { return m_Timestamp; }
    void SetTimestamp(uint64_t milliseconds) { m_Timestamp = milliseconds; }

private:
    std::string m_Name;
    uint32_t m_Flags;
    uint64_t m_Timestamp = 0;
};

// Once per process, from the player's module registrations: the module's three callbacks, which
// have nothing to do yet.
void RegisterCloudEventModule();
