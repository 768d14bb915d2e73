#include "Runtime/Sprites/Sprite.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Sprites/SpriteRenderer.h"

Sprite::Sprite(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Sprite::~Sprite()
{
    if (m_RD.geometry != nullptr)
        m_RD.geometry->Release();
}

const ClassRecord* Sprite::GetClassRecord() const
{
    return &g_SpriteClassRecord;
}

void Sprite::PrepareForDestruction()
{
    for (SpriteRendererListNode* node = m_FirstRenderer; node != nullptr; node = node->next)
        node->renderer->ClearCachedSprite();
    SpriteRendererListNode* node = m_FirstRenderer;
    while (node != nullptr)
    {
        SpriteRendererListNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    m_FirstRenderer = nullptr;
    m_LastRenderer = nullptr;
}

void Sprite::SerializeRemap(PPtrRemapper& transfer)
{
    NamedObject::SerializeRemap(transfer);
    RemapFunctor* functor = transfer.GetGenerateIDFunctor();
    if (functor == nullptr)
        return;
    for (int32_t* reference : {&m_RD.texture, &m_RD.alphaTexture})
    {
        const int32_t remapped = functor->GenerateInstanceID(*reference, transfer.GetMetaFlags());
        if (transfer.IsWritingBack())
            *reference = remapped;
    }
}

void Sprite::LinkRenderer(SpriteRendererListNode& node)
{
    node.previous = m_LastRenderer;
    node.next = nullptr;
    if (m_LastRenderer != nullptr)
        m_LastRenderer->next = &node;
    else
        m_FirstRenderer = &node;
    m_LastRenderer = &node;
}

void Sprite::UnlinkRenderer(SpriteRendererListNode& node)
{
    if (node.previous != nullptr)
        node.previous->next = node.next;
    else if (m_FirstRenderer == &node)
        m_FirstRenderer = node.next;
    else
        return;
    if (node.next != nullptr)
        node.next->previous = node.previous;
    else
        m_LastRenderer = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
}

void ReadTexture2DReference(StreamedBinaryReader& reader, int32_t& instanceID)
{
    reader.TransferReference(instanceID);
}

void ReadTexture2DReferenceSwapped(StreamedBinaryReaderSwapped& reader, int32_t& instanceID)
{
    reader.TransferReference(instanceID);
}
