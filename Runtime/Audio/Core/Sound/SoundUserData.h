#pragma once
// SoundUserDataGeneric: the typed record the sound layer attaches as the kit's user data to every
// channel and sound it manages, so that a callback that gets the pointer back can check that it
// belongs to the expected kind of owner before using it. The record is embedded in its owner and
// lives exactly as long. A class's tag is the CRC-32 of its name string, computed once per process
// on first use (thread-safe) and shared by every user of the class.

#include <cstdint>

class SoundChannelInstance;

struct SoundUserDataGeneric
{
    uint32_t m_TypeTag;
    void* m_Owner;
    // Not read by the lookups.
    const char* m_TypeName;

    // The class's name string.
    template<class T>
    static const char* GetUserDataString();
    template<class T>
    static uint32_t GetTypeTag()
    {
        static const uint32_t tag = ComputeTypeTag(GetUserDataString<T>());
        return tag;
    }

    template<class T>
    void Init(T* owner)
    {
        m_TypeTag = GetTypeTag<T>();
        m_Owner = owner;
        m_TypeName = GetUserDataString<T>();
    }

    // The owner of the user data the kit handed back when it is a record of the class with an owner;
    // null otherwise (null data, another class's record, no owner).
    template<class T>
    static T* Get(void* userData)
    {
        const SoundUserDataGeneric* record = static_cast<const SoundUserDataGeneric*>(userData);
        if (record == nullptr || record->m_TypeTag != GetTypeTag<T>())
            return nullptr;
        return static_cast<T*>(record->m_Owner);
    }

    // The CRC-32 of zlib over the text without its terminator.
    static uint32_t ComputeTypeTag(const char* text);
};

// The owners' name strings; the texts are the tags' source and stay as they are.
template<>
inline const char* SoundUserDataGeneric::GetUserDataString<SoundChannelInstance>()
{
    return "static const char* SoundUserDataGeneric::GetUserDataString() [with T = SoundChannelInstance]";
}
