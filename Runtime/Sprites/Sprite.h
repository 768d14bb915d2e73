#pragma once
// The Sprite asset (class 213), least until the sprites subsystem lands: its render data and the
// list of the renderers that currently show it, which it detaches when it is destroyed. Main
// thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Sprites/SpriteRenderData.h"

class SpriteRenderer;
class StreamedBinaryReader;
class StreamedBinaryReaderSwapped;

// A renderer's link in the list of the sprite it shows.
struct SpriteRendererListNode
{
    SpriteRendererListNode* previous = nullptr;
    SpriteRendererListNode* next = nullptr;
    SpriteRenderer* renderer = nullptr;

    bool IsLinked() const { return previous != nullptr || next != nullptr; }
};

class Sprite : public NamedObject
{
public:
    Sprite(MemoryLabel label, ObjectCreationMode mode);
    ~Sprite() override;

    const ClassRecord* GetClassRecord() const override;
    // Every renderer still showing the sprite loses its cached sprite; the list ends empty.
    void PrepareForDestruction() override;
    // Offers "texture" and then "alphaTexture" to the remapper's functor.
    void SerializeRemap(PPtrRemapper& transfer) override;

    SpriteRenderData& GetRenderData() { return m_RD; }
    // Appends the node (not yet in any list) at the end, or takes it out of this sprite's list.
    void LinkRenderer(SpriteRendererListNode& node);
    void UnlinkRenderer(SpriteRendererListNode& node);
    SpriteRendererListNode* GetFirstRenderer() const { return m_FirstRenderer; }

private:
    SpriteRenderData m_RD;
    SpriteRendererListNode* m_FirstRenderer = nullptr;
    SpriteRendererListNode* m_LastRenderer = nullptr;
};

// A stored Texture2D reference: file id and path id resolved to an instance id when the reader reads
// a serialized file, else the instance id itself followed by 8 skipped bytes.
void ReadTexture2DReference(StreamedBinaryReader& reader, int32_t& instanceID);
void ReadTexture2DReferenceSwapped(StreamedBinaryReaderSwapped& reader, int32_t& instanceID);
