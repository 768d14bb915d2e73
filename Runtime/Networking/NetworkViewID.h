#pragma once
// The name of one network view, the same on every peer of a network game: a scene id (stored with
// the view in the scene, qualified by the level prefix at run time) or an allocated id (taken from
// a batch the server handed out, ViewIDBatchPool.h). Three u32 fields, the 12-byte layout the
// managed struct shares.
//
// On the kit's bit stream it travels in a compact form of 16 or 32 bits:
//   scene id < 1024, level prefix < 16        0 0, prefix in 4 bits, id in 10 bits
//   allocated id < 16384                      0 1, id in 14 bits
//   scene id < 16384, level prefix < 32768    1 0 0, prefix in 15 bits, id in 14 bits
//   allocated id < 2^29                       1 0 1, id in 29 bits
// each number written as the kit writes the low n bits of a little-endian u32 (low byte first).
//
// A plain value: any thread.

#include "Runtime/Utilities/LabelledString.h"

#include <cstdint>

namespace RakNetKit
{
class BitStream;
}

enum NetworkViewIDType : uint32_t
{
    kAllocatedID = 0,
    kSceneID = 1,
};

struct NetworkViewID
{
    uint32_t m_LevelPrefix;
    uint32_t m_ID;
    uint32_t m_Type;

    // The unassigned id: all three fields 0.
    NetworkViewID() : m_LevelPrefix(0), m_ID(0), m_Type(kAllocatedID) {}
    static NetworkViewID GetUnassigned() { return NetworkViewID(); }

    void SetSceneID(uint32_t id)
    {
        m_LevelPrefix = 0;
        m_ID = id;
        m_Type = kSceneID;
    }
    void SetAllocatedID(uint32_t id)
    {
        m_LevelPrefix = 0;
        m_ID = id;
        m_Type = kAllocatedID;
    }
    void SetLevelPrefix(uint32_t prefix) { m_LevelPrefix = prefix; }
    bool IsSceneID() const { return m_Type != kAllocatedID; }
    // Whether the compact form can carry the id.
    bool IsInCompactRange() const;

    // Appends the compact form. An id outside its ranges logs an error and writes the unassigned id.
    void Write(RakNetKit::BitStream& stream) const;
    // Sets the unassigned id, then reads the compact form: false (unassigned) when too few bits
    // remain or the stream starts with the never-written prefix 1, 1.
    bool Read(RakNetKit::BitStream& stream);

    // "SceneID: %u Level Prefix: %u" for scene ids, else "AllocatedID: %u".
    LabelledString ToString() const;

    bool operator==(const NetworkViewID& other) const
    {
        return m_LevelPrefix == other.m_LevelPrefix && m_ID == other.m_ID && m_Type == other.m_Type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }
};

static_assert(sizeof(NetworkViewID) == 3 * sizeof(uint32_t), "the managed NetworkViewID shares these 12 bytes");
