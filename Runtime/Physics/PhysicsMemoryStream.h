#pragma once
// PhysicsMemoryStream: the bytes a mesh travels in between the engine and the physics kit. The kit
// cooks into its output side and reads back from its input side, over one buffer, without a copy;
// it can also wrap bytes that already exist (baked mesh data) for reading. One caller at a time.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cstdint>

class PhysicsMemoryStream : public PhysicsKit::KitOutputStream, public PhysicsKit::KitInputStream
{
public:
    // Wraps the bytes (kept by their owner) when given, else allocates size bytes of its own.
    PhysicsMemoryStream(uint8_t* bytes, uint32_t size);
    ~PhysicsMemoryStream() override;
    PhysicsMemoryStream(const PhysicsMemoryStream&) = delete;
    PhysicsMemoryStream& operator=(const PhysicsMemoryStream&) = delete;

    // Grows by 4096 bytes, or twice the count for a larger write, whenever the write would reach
    // the end. A write the 32-bit size cannot hold stores nothing and answers 0.
    uint32_t write(const void* source, uint32_t count) override;
    // Up to the end of the wrapped bytes, or of what was written into a buffer of its own (the
    // rest of a grown buffer holds nothing yet).
    uint32_t read(void* destination, uint32_t count) override;

    bool OwnsBuffer() const { return m_OwnsBuffer; }
    uint32_t GetReadPosition() const { return m_ReadPosition; }
    uint32_t GetWritePosition() const { return m_WritePosition; }
    uint32_t GetSize() const { return m_Size; }
    const uint8_t* GetBuffer() const { return m_Buffer; }

private:
    bool m_OwnsBuffer;
    uint32_t m_ReadPosition;
    uint32_t m_WritePosition;
    uint32_t m_Size;
    uint8_t* m_Buffer;
};
