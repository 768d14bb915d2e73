#pragma once
// MeshFilter (class 33): which mesh a game object shows. It keeps the game object's MeshRenderer
// pointed at its mesh and tells the game object "OnMeshFilterChanged" after every change, after
// loading, when a component is added and just before it is destroyed. Main thread.

#include "Runtime/BaseClasses/Component.h"

class Mesh;

class MeshFilter : public Component
{
public:
    MeshFilter(MemoryLabel label, ObjectCreationMode mode);
    ~MeshFilter() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    static void InitializeClass();

    const ClassRecord* GetClassRecord() const override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    void AfterLoad(int32_t mode) override;
    // Just before destruction: the renderer stops showing the mesh.
    void WillDestroyComponent() override;

    // Stores the reference and notifies, even when it is the one the renderer already shows.
    void SetSharedMesh(int32_t meshReference);
    int32_t GetMeshReference() const { return m_Mesh; }
    void SetMesh(Mesh* mesh);
    // The mesh this filter owns, made from the shared one on first use.
    Mesh* GetInstantiatedMesh();
    void OnDidAddComponent();

private:
    // The renderer set to m_Mesh, then the message.
    void NotifyChanged();
    // Only a renderer showing another mesh is set; the message always goes.
    void NotifyIfRendererDiffers();

    int32_t m_Mesh;
};
