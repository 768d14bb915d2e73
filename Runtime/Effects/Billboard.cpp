#include "Runtime/Effects/Billboard.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
const float kTwoPi = 6.2831855f;
const float kStraightUpTangentLimit = 1e-6f;

// The six billboard properties, by the names the shaders see.
struct BillboardPropertyNames
{
    FastPropertyName info, size, imageTexCoords, tangent, normal, cameraParams;
};

const BillboardPropertyNames& PropertyNames()
{
    static const BillboardPropertyNames names = []() {
        BillboardPropertyNames made;
        made.info.Init("zanth_BillboardInfo");
        made.size.Init("zanth_BillboardSize");
        made.imageTexCoords.Init("zanth_BillboardImageTexCoords");
        made.tangent.Init("zanth_BillboardTangent");
        made.normal.Init("zanth_BillboardNormal");
        made.cameraParams.Init("zanth_BillboardCameraParams");
        return made;
    }();
    return names;
}

template<class T>
void CopyInto(dynamic_array<T>& target, const T* source, int32_t count)
{
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    target.resize_uninitialized(n);
    if (n != 0)
        memcpy(target.data(), source, n * sizeof(T));
}

Vector3f Normalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

void NoBillboardClassCallback() {}

template<class T>
T* Resolve(int32_t instanceID, const ClassRecord& record)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(record) ? static_cast<T*>(object) : nullptr;
}
} // namespace

SharedBillboardData::SharedBillboardData(MemoryLabel label)
    : width(0.0f), height(0.0f), bottom(0.0f), imageTexCoords(label), vertices(label), indices(label), m_RefCount(1),
      m_MemoryLabel(label)
{
}

SharedBillboardData::SharedBillboardData(const SharedBillboardData& other)
    : width(other.width), height(other.height), bottom(other.bottom), imageTexCoords(other.imageTexCoords),
      vertices(other.vertices), indices(other.indices), m_RefCount(1), m_MemoryLabel(other.m_MemoryLabel)
{
}

void SharedBillboardData::AddRef()
{
    __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED);
}

void SharedBillboardData::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    const MemoryLabel label = m_MemoryLabel;
    this->~SharedBillboardData();
    ZANTH_FREE(label, this);
}

int32_t SharedBillboardData::GetRefCount() const
{
    return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE);
}

BillboardAsset::BillboardAsset(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode),
      m_Data(new (ZANTH_MALLOC_ALIGNED(label, sizeof(SharedBillboardData), 16)) SharedBillboardData(label)), m_Material(0)
{
}

BillboardAsset::~BillboardAsset()
{
    m_Data->Release();
}

const ClassRecord* BillboardAsset::GetClassRecord() const
{
    return &g_BillboardAssetClassRecord;
}

void BillboardAsset::InstallClassHooks()
{
    InstallCoreClassHooks(g_BillboardAssetClassRecord, CoreClassHooks{&ObjectFactory<BillboardAsset>, &NoBillboardClassCallback,
                                                                      nullptr, &NoBillboardClassCallback});
}

SharedBillboardData* BillboardAsset::AcquireData()
{
    m_Data->AddRef();
    return m_Data;
}

SharedBillboardData& BillboardAsset::WritableData()
{
    if (m_Data->GetRefCount() != 1)
    {
        SharedBillboardData* old = m_Data;
        m_Data = new (ZANTH_MALLOC_ALIGNED(GetMemoryLabel(), sizeof(SharedBillboardData), 16)) SharedBillboardData(*old);
        old->Release();
    }
    return *m_Data;
}

void BillboardAsset::SetWidth(float width)
{
    WritableData().width = width;
}

void BillboardAsset::SetHeight(float height)
{
    WritableData().height = height;
}

void BillboardAsset::SetBottom(float bottom)
{
    WritableData().bottom = bottom;
}

void BillboardAsset::SetImageTexCoords(const Vector4f* texCoords, int32_t count)
{
    CopyInto(WritableData().imageTexCoords, texCoords, count);
}

void BillboardAsset::SetVertices(const Vector2f* vertices, int32_t count)
{
    CopyInto(WritableData().vertices, vertices, count);
}

void BillboardAsset::SetIndices(const uint16_t* indices, int32_t count)
{
    CopyInto(WritableData().indices, indices, count);
}

Material* BillboardAsset::GetMaterial() const
{
    return Resolve<Material>(m_Material, g_MaterialClassRecord);
}

BillboardRenderer::BillboardRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeBillboard), m_Billboard(0)
{
}

BillboardRenderer::~BillboardRenderer() = default;

const ClassRecord* BillboardRenderer::GetClassRecord() const
{
    return &g_BillboardRendererClassRecord;
}

void BillboardRenderer::InstallClassHooks()
{
    InstallCoreClassHooks(g_BillboardRendererClassRecord,
                          CoreClassHooks{&ObjectFactory<BillboardRenderer>, &NoBillboardClassCallback, nullptr,
                                         &NoBillboardClassCallback});
}

// No geometry yet: the bounds are a point.
void BillboardRenderer::UpdateLocalAABB()
{
    m_RendererData.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

BillboardAsset* BillboardRenderer::GetBillboard() const
{
    return Resolve<BillboardAsset>(m_Billboard, g_BillboardAssetClassRecord);
}

void CalculateBillboardCameraProperties(const Matrix4x4f& worldToCamera, Vector3f& tangent, Vector3f& normal,
                                        float& angle)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    // The rows of the world-to-camera matrix are the camera's axes in world space.
    const Vector3f cameraX(worldToCamera.Get(0, 0), worldToCamera.Get(0, 1), worldToCamera.Get(0, 2));
    const Vector3f cameraZ(worldToCamera.Get(2, 0), worldToCamera.Get(2, 1), worldToCamera.Get(2, 2));
    tangent = Cross(cameraZ, up);
    const float lengthSquared = tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z;
    tangent = lengthSquared <= kStraightUpTangentLimit ? cameraX : Normalized(tangent);
    normal = Normalized(Cross(up, tangent));
    angle = std::atan2(-tangent.x, tangent.z);
    if (angle < 0.0f)
        angle += kTwoPi;
}

void SetBillboardAssetProperties(ShaderPropertySheet& sheet, const SharedBillboardData& data)
{
    const BillboardPropertyNames& names = PropertyNames();
    const uint32_t images = static_cast<uint32_t>(data.imageTexCoords.size());
    sheet.ReserveProperties(images + 2);
    const float info[4] = {static_cast<float>(images), 1.0f / (kTwoPi / static_cast<float>(images)), 0.0f, 0.0f};
    sheet.SetVector(names.info.index, info);
    const float size[4] = {data.width, data.height, data.bottom, 0.0f};
    sheet.SetVector(names.size.index, size);
    if (images != 0)
        sheet.SetArrayProperty(names.imageTexCoords.index, kShaderPropertyVector, data.imageTexCoords.data(),
                               sizeof(Vector4f), images);
}

void MakeBillboardMaterialProperties(ShaderPropertySheet& sheet, Camera& camera, const SharedBillboardData& data)
{
    const BillboardPropertyNames& names = PropertyNames();
    sheet.Clear(true);
    SetBillboardAssetProperties(sheet, data);
    Vector3f tangent;
    Vector3f normal;
    float angle;
    CalculateBillboardCameraProperties(camera.GetWorldToCameraMatrix(), tangent, normal, angle);
    const float tangentValue[4] = {tangent.x, tangent.y, tangent.z, 0.0f};
    const float normalValue[4] = {normal.x, normal.y, normal.z, 0.0f};
    Vector3f position(0.0f, 0.0f, 0.0f);
    GameObject* gameObject = camera.GetGameObject();
    if (Component* transform = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr)
        position = static_cast<Transform*>(transform)->GetPosition();
    const float cameraParams[4] = {position.x, position.y, position.z, angle};
    sheet.SetVector(names.tangent.index, tangentValue);
    sheet.SetVector(names.normal.index, normalValue);
    sheet.SetVector(names.cameraParams.index, cameraParams);
    sheet.ComputeHash();
}
