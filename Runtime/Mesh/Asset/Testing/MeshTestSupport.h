#pragma once
// Meshes for tests: made by the class factory (registered with the test environment's core classes)
// and destroyed with the holder.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Mesh/Asset/Mesh.h"

inline void AddMeshAssetClassesForTests()
{
    AddCoreClassHookInstallerForTests(&InstallMeshAssetClassHooks);
}

class NewMesh
{
public:
    NewMesh()
        : m_Mesh(static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister)))
    {
    }
    ~NewMesh() { Destroy(); }
    // Destroys the mesh before the holder goes (while the device its buffers came from exists).
    void Destroy()
    {
        if (m_Mesh != nullptr)
            DestroyObjectNow(m_Mesh);
        m_Mesh = nullptr;
    }
    NewMesh(const NewMesh&) = delete;
    NewMesh& operator=(const NewMesh&) = delete;

    Mesh& operator*() const { return *m_Mesh; }
    Mesh* operator->() const { return m_Mesh; }

private:
    Mesh* m_Mesh;
};
