#include "Runtime/Physics/PhysicMaterial.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Serialize/RenamedFields.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

constinit ClassRecord g_PhysicMaterialClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                     kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace PhysicMaterialDetail
{
const char* const kPhysicMaterialSource = "Runtime/Physics/PhysicMaterial";
const char* const kTooManyMaterials =
    "Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed.";

constinit PhysicMaterial* g_LoadedMaterials = nullptr;

void LogMaterialError(const char* message, int32_t contextInstanceID)
{
    EmitLogMessage(message, 0, kPhysicMaterialSource, 0, kLogModeError, contextInstanceID, 0, 0);
}

void LogRejectedValue(const PhysicMaterial& material, const char* field, float value)
{
    char text[320];
    snprintf(text, sizeof(text), "Physics material %s cannot have %s = %f", material.GetName(), field,
             static_cast<double>(value));
    LogMaterialError(text, 0);
}

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// What a friction read from a file hands the kit: below 0 and NaN are no coefficient at all.
float KitFriction(float value)
{
    return value >= 0.0f ? value : 0.0f;
}

// NaN bounciness from a file reaches the kit as 0 too.
float KitRestitution(float value)
{
    return value == value ? Clamp01(value) : 0.0f;
}

void Link(PhysicMaterial& material)
{
    if (material.loadedLinked)
        return;
    material.loadedLinked = true;
    material.loadedPrevious = nullptr;
    material.loadedNext = g_LoadedMaterials;
    if (g_LoadedMaterials != nullptr)
        g_LoadedMaterials->loadedPrevious = &material;
    g_LoadedMaterials = &material;
}

void Unlink(PhysicMaterial& material)
{
    if (!material.loadedLinked)
        return;
    if (material.loadedPrevious != nullptr)
        material.loadedPrevious->loadedNext = material.loadedNext;
    else
        g_LoadedMaterials = material.loadedNext;
    if (material.loadedNext != nullptr)
        material.loadedNext->loadedPrevious = material.loadedPrevious;
    material.loadedNext = nullptr;
    material.loadedPrevious = nullptr;
    material.loadedLinked = false;
}

PhysicMaterial* NewRuntimeMaterial()
{
    // A run-time instance id and the class's type, inserted.
    return static_cast<PhysicMaterial*>(
        Object::CreateByFactory(&g_PhysicMaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
}
} // namespace PhysicMaterialDetail

PhysicMaterial::PhysicMaterial(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

PhysicMaterial::~PhysicMaterial()
{
    // A material never loaded or already prepared is not in the list; one destroyed without its
    // preparation must not stay there.
    PhysicMaterialDetail::Unlink(*this);
}

Object* PhysicMaterial::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(PhysicMaterial), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) PhysicMaterial(label, mode);
}

void PhysicMaterial::InitializeClass()
{
    RegisterRenamedField("PhysicMaterial", "bouncyness", "bounciness");
}

const ClassRecord* PhysicMaterial::GetClassRecord() const
{
    return &g_PhysicMaterialClassRecord;
}

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(dynamicFriction, "dynamicFriction");
    transfer.Transfer(staticFriction, "staticFriction");
    transfer.Transfer(bounciness, "bounciness");
    transfer.Transfer(frictionCombine, "frictionCombine");
    transfer.Transfer(bounceCombine, "bounceCombine");
}

IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial);

void PhysicMaterial::ResetToDefaults()
{
    frictionCombine = 0;
    bounceCombine = 0;
    dynamicFriction = 0.6f;
    staticFriction = 0.6f;
    bounciness = 0.0f;
}

void PhysicMaterial::AfterLoad(int32_t)
{
    using namespace PhysicMaterialDetail;
    PhysicsKit::KitSdk* sdk = GetPhysicsSDK();
    if (pxMaterial == nullptr && sdk != nullptr)
    {
        pxMaterial = sdk->createMaterial(KitFriction(staticFriction), KitFriction(dynamicFriction),
                                         KitRestitution(bounciness));
        if (pxMaterial == nullptr)
            LogMaterialError(kTooManyMaterials, GetInstanceID());
    }
    Link(*this);
    ApplyToPxMaterial(nullptr);
    RefreshDefaultPxMaterial();
}

void PhysicMaterial::PrepareForDestruction()
{
    ReleasePxMaterial();
    PhysicMaterialDetail::Unlink(*this);
    NamedObject::PrepareForDestruction();
}

void PhysicMaterial::ReleasePxMaterial()
{
    if (pxMaterial == nullptr)
        return;
    pxMaterial->release();
    pxMaterial = nullptr;
}

void PhysicMaterial::ApplyToPxMaterial(PhysicsKit::KitMaterial* target) const
{
    using namespace PhysicMaterialDetail;
    if (target == nullptr)
        target = pxMaterial;
    if (target == nullptr)
        return;
    target->setDynamicFriction(KitFriction(dynamicFriction));
    target->setStaticFriction(KitFriction(staticFriction));
    target->setRestitution(KitRestitution(bounciness));
    target->setFrictionCombineMode(static_cast<PhysicsKit::KitCombineMode>(frictionCombine));
    target->setRestitutionCombineMode(static_cast<PhysicsKit::KitCombineMode>(bounceCombine));
}

bool PhysicMaterial::IsDefaultMaterial() const
{
    const PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr && manager->GetDefaultMaterialInstanceID() != 0 &&
           manager->GetDefaultMaterialInstanceID() == GetInstanceID();
}

void PhysicMaterial::ApplyToDefaultPxMaterial() const
{
    PhysicsKit::KitSdk* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return;
    PhysicsKit::KitMaterial* first = nullptr;
    if (sdk->getMaterials(&first, 1, 0) == 0 || first == nullptr)
        return;
    ApplyToPxMaterial(first);
}

void PhysicMaterial::RefreshDefaultPxMaterial() const
{
    if (IsDefaultMaterial())
        ApplyToDefaultPxMaterial();
}

int32_t PhysicMaterial::ScriptToStoredCombine(int32_t scriptValue)
{
    switch (scriptValue)
    {
    case 1:
        return PhysicsKit::kCombineMultiply;
    case 2:
        return PhysicsKit::kCombineMinimum;
    case 3:
        return PhysicsKit::kCombineMaximum;
    default:
        return PhysicsKit::kCombineAverage;
    }
}

int32_t PhysicMaterial::StoredToScriptCombine(int32_t storedValue)
{
    switch (storedValue)
    {
    case PhysicsKit::kCombineMinimum:
        return 2;
    case PhysicsKit::kCombineMultiply:
        return 1;
    case PhysicsKit::kCombineMaximum:
        return 3;
    default:
        return 0;
    }
}

int32_t PhysicMaterial::GetFrictionCombine() const
{
    return StoredToScriptCombine(frictionCombine);
}

int32_t PhysicMaterial::GetBounceCombine() const
{
    return StoredToScriptCombine(bounceCombine);
}

void PhysicMaterial::SetDynamicFriction(float value)
{
    // NaN is refused like a negative value: the kit would spread it through every contact.
    if (!(value >= 0.0f))
    {
        PhysicMaterialDetail::LogRejectedValue(*this, "dynamicFriction", value);
        value = 0.0f;
    }
    dynamicFriction = value;
    if (pxMaterial != nullptr)
        pxMaterial->setDynamicFriction(value);
}

void PhysicMaterial::SetStaticFriction(float value)
{
    if (!(value >= 0.0f))
    {
        PhysicMaterialDetail::LogRejectedValue(*this, "staticFriction", value);
        value = 0.0f;
    }
    staticFriction = value;
    if (pxMaterial != nullptr)
        pxMaterial->setStaticFriction(value);
}

void PhysicMaterial::SetBounciness(float value)
{
    if (!(value >= 0.0f && value <= 1.0f))
    {
        PhysicMaterialDetail::LogRejectedValue(*this, "bounciness", value);
        value = value > 1.0f ? 1.0f : 0.0f;
    }
    bounciness = value;
    if (pxMaterial != nullptr)
        pxMaterial->setRestitution(value);
    RefreshDefaultPxMaterial();
}

void PhysicMaterial::SetFrictionCombine(int32_t scriptValue)
{
    frictionCombine = ScriptToStoredCombine(scriptValue);
    if (pxMaterial != nullptr)
        pxMaterial->setFrictionCombineMode(static_cast<PhysicsKit::KitCombineMode>(frictionCombine));
    RefreshDefaultPxMaterial();
}

void PhysicMaterial::SetBounceCombine(int32_t scriptValue)
{
    bounceCombine = ScriptToStoredCombine(scriptValue);
    if (pxMaterial != nullptr)
        pxMaterial->setRestitutionCombineMode(static_cast<PhysicsKit::KitCombineMode>(bounceCombine));
    RefreshDefaultPxMaterial();
}

PhysicMaterial* PhysicMaterial::GetOrCreateInstance(PhysicMaterial* source, Object* owner)
{
    const int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    if (source != nullptr && source->ownerInstanceID == ownerID)
        return source;
    PhysicMaterial* copy = PhysicMaterialDetail::NewRuntimeMaterial();
    if (copy == nullptr)
        return nullptr;
    copy->ResetToDefaults();
    if (source != nullptr)
    {
        const std::string name = std::string(source->GetName()) + " (Instance)";
        copy->SetName(name.c_str());
        copy->frictionCombine = source->frictionCombine;
        copy->bounceCombine = source->bounceCombine;
        copy->dynamicFriction = source->dynamicFriction;
        copy->staticFriction = source->staticFriction;
        copy->bounciness = source->bounciness;
    }
    else
    {
        copy->SetName("Default (Instance)");
    }
    copy->ownerInstanceID = ownerID;
    copy->AfterLoad(0);
    return copy;
}

PhysicMaterial* PhysicMaterial::CreateDynamicsMaterial(const char* name)
{
    PhysicMaterial* material = PhysicMaterialDetail::NewRuntimeMaterial();
    if (material == nullptr)
        return nullptr;
    material->ResetToDefaults();
    material->AfterLoad(0);
    material->SetName(name);
    return material;
}

PhysicsKit::KitMaterial* FindKitMaterialOf(int32_t materialInstanceID)
{
    if (materialInstanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(materialInstanceID);
    if (object == nullptr || !object->IsDerivedFrom(g_PhysicMaterialClassRecord))
        return nullptr;
    return static_cast<PhysicMaterial*>(object)->pxMaterial;
}

PhysicMaterial* GetColliderOwnMaterial(Collider& collider)
{
    Object* named = collider.GetMaterial() != 0 ? Object::FindByInstanceID(collider.GetMaterial()) : nullptr;
    PhysicMaterial* source = named != nullptr && named->IsDerivedFrom(g_PhysicMaterialClassRecord)
                                 ? static_cast<PhysicMaterial*>(named)
                                 : nullptr;
    PhysicMaterial* copy = PhysicMaterial::GetOrCreateInstance(source, &collider);
    if (copy != nullptr && copy != source)
        collider.SetMaterial(copy->GetInstanceID());
    return copy;
}

void ReleaseAllPhysicMaterials()
{
    for (PhysicMaterial* material = PhysicMaterialDetail::g_LoadedMaterials; material != nullptr;
         material = material->loadedNext)
        material->ReleasePxMaterial();
}

void RecreateAllPhysicMaterials()
{
    for (PhysicMaterial* material = PhysicMaterialDetail::g_LoadedMaterials; material != nullptr;
         material = material->loadedNext)
        material->AfterLoad(0);
}
