#pragma once
// The stored forms of a scene's building blocks, field for field as game objects, transforms and the
// references between objects read them, for tests and benchmarks that write scenes with the
// serialized-file writer. The arrays are scratch: a form is added to a writer and dropped.

#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <cstdint>

// A reference to another object: the file it lies in (0 for the same file) and its local id there.
struct StoredObjectReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;

    static const char* GetTypeName() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

// One entry of a game object's component list: only the component is stored, its type is taken
// from the loaded component.
struct StoredComponentPair
{
    StoredObjectReference component;

    static const char* GetTypeName() { return "ComponentPair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(component, "component");
    }
};

// A game object: the component list, layer, name, tag and active flag. The list is stored as
// component pairs under the layout version that introduced them; without that version the reader
// expects the older (class id, component) entries and drops every component it cannot pair.
struct StoredGameObject
{
    static const int kComponentPairLayoutVersion = 5;

    dynamic_array<StoredObjectReference> components{kMemTempAlloc};
    uint32_t layer = 0;
    InlineString name;
    uint16_t tag = 0;
    bool active = true;

    static const char* GetTypeName() { return "GameObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kComponentPairLayoutVersion);
        dynamic_array<StoredComponentPair> pairs(kMemTempAlloc);
        pairs.reserve(components.size());
        for (const StoredObjectReference& component : components)
            pairs.push_back(StoredComponentPair{component});
        transfer.Transfer(pairs, "m_Component");
        transfer.Transfer(layer, "m_Layer");
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(tag, "m_Tag");
        transfer.Transfer(active, "m_IsActive");
    }
};

// A transform: its game object, the local pose (rotation, position, scale), its children and its father.
struct StoredTransform
{
    StoredObjectReference gameObject;
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float position[3] = {};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    dynamic_array<StoredObjectReference> children{kMemTempAlloc};
    StoredObjectReference father;

    static const char* GetTypeName() { return "Transform"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        for (float& value : rotation)
            transfer.Transfer(value, "r");
        for (float& value : position)
            transfer.Transfer(value, "p");
        for (float& value : scale)
            transfer.Transfer(value, "s");
        transfer.Transfer(children, "m_Children");
        transfer.Transfer(father, "m_Father");
    }
};
