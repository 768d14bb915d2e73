#include "Runtime/Mesh/Asset/SharedMeshData.h"

#include "Runtime/Allocator/MemoryManager.h"

SharedMeshData::SharedMeshData()
{
    m_SubMeshes.push_back(SubMesh());
}

SharedMeshData::SharedMeshData(const SharedMeshData& source)
    : GfxSharedObject(), m_IndexBuffer(source.m_IndexBuffer), m_SubMeshes(source.m_SubMeshes),
      m_BindPose(source.m_BindPose), m_Skin(source.m_Skin), twoBoneCache(source.twoBoneCache),
      oneBoneCache(source.oneBoneCache)
{
    vertexData.CopyFrom(source.vertexData, source.vertexData.GetChannelMask());
}

SharedMeshData::~SharedMeshData() = default;

void SharedMeshData::Release()
{
    if (DropReference())
        ZANTH_DELETE(this, kMemVertexData);
}
