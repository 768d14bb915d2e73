// The natives of area 70: every cloth setting, coefficient and collider list as scripts reach it.
// Members that take the cloth as a reference never see a null or destroyed one (the registered
// entries raise first); the ones that take the wrapper check what the table checks before it.
#include "Runtime/Cloth/Bindings/ClothBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Cloth/Cloth.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Physics/CapsuleCollider.h"

#include <cstring>
#include <new>

namespace
{
const char* const kClothBindingsSource = "Runtime/Cloth/Bindings/ClothBindings";
const char* const kCoefficientCountMessage = "Number of coefficients must match number of vertices!";
const char* const kCapsuleArrayNullMessage = "capsuleColliders array is null";
const char* const kSphereArrayNullMessage = "sphereColliders array is null";

ClothScriptingClasses* g_ClothClasses = nullptr;
bool g_ClothCallbacksRegistered = false;

void BuildClothClasses()
{
    if (g_ClothClasses != nullptr)
        return;
    void* storage = MallocWithLabel(sizeof(ClothScriptingClasses), 16, kMemScriptManager, 0, __FILE__, __LINE__);
    g_ClothClasses = new (storage) ClothScriptingClasses{nullptr, nullptr};
    g_ClothClasses->clothSkinningCoefficient = LookupManagedClass("ZanthEngine.dll", "ZanthEngine", "ClothSkinningCoefficient");
    g_ClothClasses->clothSphereColliderPair = LookupManagedClass("ZanthEngine.dll", "ZanthEngine", "ClothSphereColliderPair");
}

void FreeClothClasses()
{
    if (g_ClothClasses == nullptr)
        return;
    FreeWithLabel(g_ClothClasses, kMemScriptManager);
    g_ClothClasses = nullptr;
}

ScriptingArrayPtr CopyToVector3Array(const dynamic_array<Vector3f>& values)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreManagedClasses().vector3, int32_t(sizeof(Vector3f)), values.size());
    if (array != nullptr && !values.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(Vector3f)), values.data(), values.size() * sizeof(Vector3f));
    return array;
}

// True unless the value compares equal to zero: 0.0 and -0.0 are false, NaN is true.
bool FloatAsFlag(float value)
{
    return !(value == 0.0f);
}

ScriptingObjectPtr WrapperOf(int32_t instanceID)
{
    return instanceID != 0 ? GetManagedWrapperFromInstanceID(instanceID) : nullptr;
}
} // namespace

const ClothScriptingClasses& GetClothScriptingClasses()
{
    const bool built = g_ClothClasses != nullptr;
    BuildClothClasses();
    if (!built && !g_ClothCallbacksRegistered)
    {
        g_ClothCallbacksRegistered = true;
        RegisterInitCleanupCallbacks(&BuildClothClasses, &FreeClothClasses);
    }
    return *g_ClothClasses;
}

#define CLOTH_FLOAT_PROPERTY(Property, Getter, Setter)                                                  \
    float Cloth_Get_Custom_Prop##Property(Cloth& self) { return self.Getter(); }                        \
    void Cloth_Set_Custom_Prop##Property(Cloth& self, float value) { self.Setter(value); }

CLOTH_FLOAT_PROPERTY(SleepThreshold, GetSleepThreshold, SetSleepThreshold)
CLOTH_FLOAT_PROPERTY(BendingStiffness, GetBendingStiffness, SetBendingStiffness)
CLOTH_FLOAT_PROPERTY(StretchingStiffness, GetStretchingStiffness, SetStretchingStiffness)
CLOTH_FLOAT_PROPERTY(Damping, GetDamping, SetDamping)
CLOTH_FLOAT_PROPERTY(Friction, GetFriction, SetFriction)
CLOTH_FLOAT_PROPERTY(CollisionMassScale, GetCollisionMassScale, SetCollisionMassScale)
CLOTH_FLOAT_PROPERTY(WorldVelocityScale, GetWorldVelocityScale, SetWorldVelocityScale)
CLOTH_FLOAT_PROPERTY(WorldAccelerationScale, GetWorldAccelerationScale, SetWorldAccelerationScale)

void Cloth_CUSTOM_INTERNAL_get_externalAcceleration(Cloth& self, Vector3f* value)
{
    *value = self.GetExternalAcceleration();
}

void Cloth_CUSTOM_INTERNAL_set_externalAcceleration(Cloth& self, const Vector3f* value)
{
    self.SetExternalAcceleration(*value);
}

void Cloth_CUSTOM_INTERNAL_get_randomAcceleration(Cloth& self, Vector3f* value)
{
    *value = self.GetRandomAcceleration();
}

void Cloth_CUSTOM_INTERNAL_set_randomAcceleration(Cloth& self, const Vector3f* value)
{
    self.SetRandomAcceleration(*value);
}

bool Cloth_Get_Custom_PropUseGravity(Cloth& self)
{
    return self.GetUseGravity();
}

void Cloth_Set_Custom_PropUseGravity(Cloth& self, uint8_t value)
{
    self.SetUseGravity(value != 0);
}

// There is no self-collision: the pair touches nothing, not even the object.
bool Cloth_Get_Custom_PropSelfCollision(ScriptingObjectPtr)
{
    return false;
}

void Cloth_Set_Custom_PropSelfCollision(ScriptingObjectPtr, uint8_t)
{
}

bool Cloth_Get_Custom_PropEnabled(Cloth& self)
{
    return self.GetEnabled();
}

void Cloth_Set_Custom_PropEnabled(Cloth& self, uint8_t value)
{
    self.SetEnabled(value != 0);
}

ScriptingArrayPtr Cloth_Get_Custom_PropVertices(Cloth& self)
{
    return CopyToVector3Array(self.GetVertices());
}

ScriptingArrayPtr Cloth_Get_Custom_PropNormals(Cloth& self)
{
    return CopyToVector3Array(self.GetNormals());
}

float Cloth_Get_Custom_PropUseContinuousCollision(Cloth& self)
{
    return self.GetUseContinuousCollision() ? 1.0f : 0.0f;
}

void Cloth_Set_Custom_PropUseContinuousCollision(Cloth& self, float value)
{
    self.SetUseContinuousCollision(FloatAsFlag(value));
}

float Cloth_Get_Custom_PropUseVirtualParticles(Cloth& self)
{
    return self.GetUseVirtualParticles() ? 1.0f : 0.0f;
}

void Cloth_Set_Custom_PropUseVirtualParticles(Cloth& self, float value)
{
    self.SetUseVirtualParticles(FloatAsFlag(value));
}

void Cloth_CUSTOM_INTERNAL_CALL_ClearTransformMotion(Cloth& self)
{
    self.ClearTransformMotion();
}

ScriptingArrayPtr Cloth_Get_Custom_PropCoefficients(ScriptingObjectPtr self)
{
    // The classes come first, then the object check.
    const ClothScriptingClasses& classes = GetClothScriptingClasses();
    Cloth& cloth = NativeObjectOrRaise<Cloth>(self);
    const dynamic_array<ClothConstrainCoefficients>& coefficients = cloth.GetCoefficients();
    ScriptingArrayPtr array = CreateScriptingArray(classes.clothSkinningCoefficient,
                                                   int32_t(sizeof(ClothConstrainCoefficients)), coefficients.size());
    if (array != nullptr && !coefficients.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(ClothConstrainCoefficients)), coefficients.data(),
                    coefficients.size() * sizeof(ClothConstrainCoefficients));
    return array;
}

void Cloth_Set_Custom_PropCoefficients(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    const uintptr_t count = value != nullptr ? GetScriptingArraySize(value) : 0;
    Cloth& cloth = NativeObjectOrRaise<Cloth>(self);
    if (count != cloth.GetCoefficients().size())
    {
        EmitLogMessage(kCoefficientCountMessage, 0, kClothBindingsSource, 0, kLogModeError, 0, 0, 0);
        return;
    }
    if (count > 0)
        cloth.SetCoefficients(static_cast<const ClothConstrainCoefficients*>(
            GetScriptingArrayElementPtr(value, 0, sizeof(ClothConstrainCoefficients))));
}

void Cloth_CUSTOM_SetEnabledFading(Cloth& self, uint8_t enabled, float interpolationTime)
{
    self.SetEnabledFading(enabled != 0, interpolationTime);
}

int32_t Cloth_Get_Custom_PropSolverFrequency(Cloth& self)
{
    return static_cast<int32_t>(self.GetSolverFrequency());
}

// The whole value passes: a frequency of 300 reads back 300.
void Cloth_Set_Custom_PropSolverFrequency(Cloth& self, int32_t value)
{
    self.SetSolverFrequency(static_cast<float>(value));
}

ScriptingArrayPtr Cloth_Get_Custom_PropCapsuleColliders(Cloth& self)
{
    const dynamic_array<int32_t>& capsules = self.GetCapsuleColliders();
    ScriptingArrayPtr array =
        CreateScriptingArray(ManagedClassForNativeType(&g_CapsuleColliderClassRecord), int32_t(sizeof(ScriptingObjectPtr)),
                             capsules.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < capsules.size(); ++i)
        SetScriptingArrayElementRef(array, i, WrapperOf(capsules[i]));
    return array;
}

void Cloth_Set_Custom_PropCapsuleColliders(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    if (value == nullptr)
        RaiseNullReferenceException("%s", kCapsuleArrayNullMessage);
    Cloth& cloth = NativeObjectOrRaise<Cloth>(self);
    const uintptr_t count = GetScriptingArraySize(value);
    dynamic_array<int32_t>& capsules = cloth.GetCapsuleColliders();
    capsules.resize(count);
    for (uintptr_t i = 0; i < count; ++i)
        capsules[i] = GetInstanceIDOfManagedObject(GetScriptingArrayElementRef(value, i));
    cloth.UpdateColliders();
}

ScriptingArrayPtr Cloth_Get_Custom_PropSphereColliders(Cloth& self)
{
    const dynamic_array<ClothSphereColliderPair>& pairs = self.GetSphereColliders();
    ScriptingArrayPtr array = CreateScriptingArray(GetClothScriptingClasses().clothSphereColliderPair,
                                                   int32_t(sizeof(ManagedClothSphereColliderPair)), pairs.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        ManagedClothSphereColliderPair* element = static_cast<ManagedClothSphereColliderPair*>(
            GetScriptingArrayElementPtr(array, i, sizeof(ManagedClothSphereColliderPair)));
        ScriptingStoreReference(&element->first, WrapperOf(pairs[i].first));
        ScriptingStoreReference(&element->second, WrapperOf(pairs[i].second));
    }
    return array;
}

void Cloth_Set_Custom_PropSphereColliders(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    if (value == nullptr)
        RaiseNullReferenceException("%s", kSphereArrayNullMessage);
    Cloth& cloth = NativeObjectOrRaise<Cloth>(self);
    const uintptr_t count = GetScriptingArraySize(value);
    dynamic_array<ClothSphereColliderPair>& pairs = cloth.GetSphereColliders();
    pairs.resize(count);
    for (uintptr_t i = 0; i < count; ++i)
    {
        const ManagedClothSphereColliderPair* element = static_cast<const ManagedClothSphereColliderPair*>(
            GetScriptingArrayElementPtr(value, i, sizeof(ManagedClothSphereColliderPair)));
        pairs[i] = ClothSphereColliderPair{GetInstanceIDOfManagedObject(element->first),
                                           GetInstanceIDOfManagedObject(element->second)};
    }
    cloth.UpdateColliders();
}
