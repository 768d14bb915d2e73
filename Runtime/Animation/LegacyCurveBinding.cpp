#include "Runtime/Animation/LegacyCurveBinding.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace
{
constinit LegacyCurveBinder* g_LegacyCurveBinder = nullptr;

RuntimeInitCleanupRegistrar g_LegacyCurveBinderRegistrar(&CreateLegacyCurveBinder, &DestroyLegacyCurveBinder, 0,
                                                         nullptr);

constexpr int32_t kBinderGameObjectClassID = 1;
constexpr int32_t kBinderTransformClassID = 4;
constexpr int32_t kBinderMaterialClassID = 21;
constexpr int32_t kBinderRendererClassID = 25;
constexpr uint32_t kBinderBooleanFlag = 0x100u;
constexpr size_t kCurveKeyReservation = 1024;

uint32_t ElfHash(const char* text)
{
    uint32_t h = 0;
    for (const signed char* c = reinterpret_cast<const signed char*>(text); *c != 0; ++c)
    {
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(*c));
        const uint32_t g = h & 0xF0000000u;
        h ^= g | (g >> 24);
    }
    return h;
}

// Bits 0 and 1 of the change mask and the bind type of a transform attribute; 0 for none.
int32_t TransformChannelOf(const char* attribute, uint32_t* changeBit)
{
    struct Channel
    {
        const char* name;
        int32_t type;
        uint32_t bit;
    };
    static constexpr Channel kChannels[] = {
        {"m_LocalPosition", kBoundLocalPosition, kLegacyPositionChanged},
        {"m_LocalScale", kBoundLocalScale, kLegacyScaleChanged},
        {"m_LocalRotation", kBoundLocalRotation, kLegacyRotationChanged},
        {"m_LocalEuler", kBoundLocalEuler, kLegacyRotationChanged},
    };
    for (const Channel& channel : kChannels)
        if (strcmp(attribute, channel.name) == 0)
        {
            if (changeBit != nullptr)
                *changeBit = channel.bit;
            return channel.type;
        }
    return kUnbound;
}

// "[N].name.suffix" on a renderer; the bracket part and the suffix are optional.
bool ResolveMaterialAttribute(const char* attribute, void*& targetPointer, int32_t& bindType)
{
    uint32_t slot = 0;
    const char* rest = attribute;
    if (attribute[0] == '[')
    {
        const char* dot = strchr(attribute, '.');
        if (dot == nullptr)
            return false;
        // The slot is an unsigned decimal closed by "]": "[-1]" and a number past the int range
        // name no slot, so they bind nothing.
        const char* c = attribute + 1;
        if (*c < '0' || *c > '9')
            return false;
        uint64_t value = 0;
        for (; *c >= '0' && *c <= '9'; ++c)
        {
            value = value * 10 + static_cast<uint64_t>(*c - '0');
            if (value > static_cast<uint64_t>(INT_MAX))
                return false;
        }
        if (*c != ']' || c + 1 != dot)
            return false;
        slot = static_cast<uint32_t>(value);
        rest = dot + 1;
    }

    const char* dot = strchr(rest, '.');
    char name[256];
    const size_t nameLength = dot != nullptr ? static_cast<size_t>(dot - rest) : strlen(rest);
    if (nameLength == 0 || nameLength >= sizeof(name))
        return false;
    memcpy(name, rest, nameLength);
    name[nameLength] = '\0';

    int32_t kind = kBoundMaterialFloat;
    int32_t component = 0;
    if (dot != nullptr)
    {
        const char selector = dot[1];
        const char last = attribute[strlen(attribute) - 1];
        switch (selector)
        {
            case 'x': kind = kBoundMaterialVectorComponent, component = 0; break;
            // "r" alone is red; "rx" and the like name nothing.
            case 'r':
                if (dot[2] != '\0')
                    return false;
                kind = kBoundMaterialVectorComponent, component = 0;
                break;
            case 'y':
            case 'g': kind = kBoundMaterialVectorComponent, component = 1; break;
            case 'z':
            case 'b': kind = kBoundMaterialVectorComponent, component = 2; break;
            case 'w':
            case 'a': kind = kBoundMaterialVectorComponent, component = 3; break;
            case 's': kind = kBoundMaterialScaleOffsetComponent, component = last == 'x' ? 0 : 1; break;
            case 'o': kind = kBoundMaterialScaleOffsetComponent, component = last == 'x' ? 2 : 3; break;
            default: return false;
        }
    }
    const int32_t nameID = PropertyNameToIndex(name);
    if (nameID < 0)
        return false;
    targetPointer = reinterpret_cast<void*>(static_cast<uintptr_t>(slot));
    bindType = static_cast<int32_t>((static_cast<uint32_t>(nameID) << 4) | (static_cast<uint32_t>(component) << 28) |
                                    static_cast<uint32_t>(kind));
    return true;
}

// The node of a dotted field path below the root, or a null iterator.
TypeTreeIterator FindFieldNode(const TypeTree& tree, const char* path)
{
    TypeTreeIterator node = tree.Root();
    const char* part = path;
    while (true)
    {
        const char* dot = strchr(part, '.');
        const size_t length = dot != nullptr ? static_cast<size_t>(dot - part) : strlen(part);
        TypeTreeIterator child = node.FirstChild();
        for (; !child.IsNull(); child = child.NextSibling())
            if (strlen(child.Name()) == length && memcmp(child.Name(), part, length) == 0)
                break;
        if (child.IsNull() || dot == nullptr)
            return child;
        node = child;
        part = dot + 1;
    }
}

int32_t BindTypeOfFieldNode(const TypeTreeIterator& node)
{
    const char* type = node.Type();
    if (strcmp(type, "float") == 0)
        return kBoundLegacyFloat;
    if (strcmp(type, "bool") == 0 || (strcmp(type, "UInt8") == 0 && (node.GetNode().m_MetaFlag & kBinderBooleanFlag) != 0))
        return kBoundLegacyBool;
    if (strcmp(type, "PPtr<Material>") == 0)
        return kBoundMaterialReference;
    if (strcmp(type, "PPtr<Sprite>") == 0)
        return kBoundLegacyObjectReference;
    return kUnbound;
}

// flagged is sorted.
void CollectTopMostFlagged(Transform& transform, const dynamic_array<Transform*>& flagged, dynamic_array<Transform*>& out)
{
    if (std::binary_search(flagged.begin(), flagged.end(), &transform))
    {
        out.push_back(&transform);
        return;
    }
    for (Transform* child : transform.GetChildren())
        CollectTopMostFlagged(*child, flagged, out);
}
} // namespace

uint32_t ComputeLegacyCurveKeyHash(const char* path, const char* attribute)
{
    const uint32_t hash = ElfHash(path) ^ ElfHash(attribute) ^ 4u;
    return hash <= 1 ? 2 : hash;
}

uint32_t CachedLegacyCurveKeyHash(uint32_t& cache, const char* path, const char* attribute)
{
    if (cache == 0)
        cache = ComputeLegacyCurveKeyHash(path, attribute);
    return cache;
}

bool LegacyCurveKeyEqual::operator()(const LegacyCurveKey& a, const LegacyCurveKey& b) const
{
    return a.hash == b.hash && a.classID == b.classID && strcmp(a.path, b.path) == 0 &&
           strcmp(a.attribute, b.attribute) == 0 && a.script == b.script;
}

CurveKeyTable::CurveKeyTable()
{
    LegacyCurveKey empty;
    m_Map.set_empty_key(empty);
    LegacyCurveKey deleted;
    deleted.hash = 1;
    m_Map.set_deleted_key(deleted);
    m_Map.resize(kCurveKeyReservation);
}

int32_t CurveKeyTable::Insert(const LegacyCurveKey& key)
{
    const int32_t next = static_cast<int32_t>(m_Map.size());
    return m_Map.insert(Map::value_type(key, next)).first->second;
}

int32_t CurveKeyTable::Find(const LegacyCurveKey& key) const
{
    Map::const_iterator found = m_Map.find(key);
    return found != m_Map.end() ? found->second : -1;
}

LegacyCurveBinder::LegacyCurveBinder() : m_TypeTrees(kMemAnimation) {}

LegacyCurveBinder::~LegacyCurveBinder()
{
    for (CachedTree& cached : m_TypeTrees)
    {
        cached.tree->~TypeTree();
        ZANTH_FREE(kMemAnimation, cached.tree);
    }
}

TypeTree& LegacyCurveBinder::TypeTreeOf(int32_t classID, Object& object)
{
    for (CachedTree& cached : m_TypeTrees)
        if (cached.classID == classID)
            return *cached.tree;
    void* memory = ZANTH_MALLOC_ALIGNED(kMemAnimation, sizeof(TypeTree), alignof(TypeTree));
    TypeTree* tree = new (memory) TypeTree(kMemTypeTree);
    GenerateTypeTree(object, *tree, kTransferFlagCopyInMemory);
    m_TypeTrees.push_back(CachedTree{classID, tree});
    return *tree;
}

bool LegacyCurveBinder::ResolveTargetAddress(int32_t classID, Object& target, const char* attribute,
                                             void*& targetPointer, int32_t& bindType)
{
    targetPointer = nullptr;
    bindType = kUnbound;
    if (classID == kBinderTransformClassID)
    {
        const int32_t channel = TransformChannelOf(attribute, nullptr);
        if (channel != kUnbound)
        {
            // The channels are written through the transform's silent setters, so the record keeps
            // the transform itself.
            targetPointer = &target;
            bindType = channel;
            return true;
        }
    }
    else if (classID == kBinderGameObjectClassID && strcmp(attribute, "m_IsActive") == 0)
    {
        targetPointer = &target;
        bindType = kBoundLegacyGameObjectActive;
        return true;
    }
    else if (classID == kBinderMaterialClassID)
    {
        if (ResolveMaterialAttribute(attribute, targetPointer, bindType))
            return true;
        targetPointer = nullptr;
        bindType = kUnbound;
        return false;
    }

    TypeTree& tree = TypeTreeOf(classID, target);
    const TypeTreeIterator node = FindFieldNode(tree, attribute);
    if (node.IsNull() || node.ByteOffset() == -1)
        return false;
    bindType = BindTypeOfFieldNode(node);
    if (bindType == kUnbound)
        return false;
    targetPointer = reinterpret_cast<uint8_t*>(&target) + node.ByteOffset();
    return true;
}

int32_t LegacyCurveBinder::BindKey(const LegacyCurveKey& key, Transform& transform, BoundCurve& bound)
{
    Object* target = nullptr;
    void* pointer = nullptr;
    int32_t type = kUnbound;
    if (key.classID == kBinderGameObjectClassID || key.classID == kBinderTransformClassID ||
        key.classID == kBinderMaterialClassID)
    {
        if (key.classID == kBinderTransformClassID)
            target = &transform;
        else if (key.classID == kBinderGameObjectClassID)
            target = transform.GetGameObject();
        else if (transform.GetGameObject() != nullptr)
            target = GetComponentByClassOrScript(*transform.GetGameObject(), kBinderRendererClassID, key.script);
        if (target == nullptr || !ResolveTargetAddress(key.classID, *target, key.attribute, pointer, type))
            return kUnbound;
        bound.property.kind = nullptr;
    }
    else
    {
        AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
        if (registry == nullptr)
            return kUnbound;
        GenericBinding binding;
        MakeGenericBinding(*registry, key.path, key.classID, key.script != nullptr ? key.script->GetInstanceID() : 0,
                           key.attribute, false, binding);
        if (registry->Bind(binding, transform, bound.property) == kBoundTypeRefused)
            return kUnbound;
        target = bound.property.targetObject;
        pointer = bound.property.valuePointer;
        type = bound.property.valueType;
    }
    bound.property.valuePointer = pointer;
    bound.property.valueType = type;
    bound.property.targetObject = target;
    bound.targetInstanceID = target != nullptr ? target->GetInstanceID() : 0;
    return type;
}

void LegacyCurveBinder::BindCurves(const CurveKeyTable& keys, Transform& root, dynamic_array<BoundCurve>& bound,
                                   dynamic_array<Transform*>& animatedTransforms, uint32_t& changeMask)
{
    bound.resize(keys.size(), BoundCurve());
    animatedTransforms.clear();
    changeMask = 0;
    // The animated flags live only through this call; a sorted list stands in for a bit on each
    // transform.
    dynamic_array<Transform*> flagged(kMemTempAlloc);

    for (const CurveKeyTable::Map::value_type& entry : keys)
    {
        const LegacyCurveKey& key = entry.first;
        BoundCurve& record = bound[static_cast<size_t>(entry.second)];
        Transform* transform = key.path[0] == '\0' ? &root : root.Find(key.path, false);
        if (transform == nullptr || BindKey(key, *transform, record) == kUnbound)
        {
            record.property.valueType = kUnbound;
            continue;
        }
        if (key.classID == kBinderTransformClassID)
        {
            uint32_t bit = 0;
            TransformChannelOf(key.attribute, &bit);
            changeMask |= bit;
            flagged.push_back(static_cast<Transform*>(record.property.targetObject));
        }
    }
    std::sort(flagged.begin(), flagged.end());
    CollectTopMostFlagged(root, flagged, animatedTransforms);
}

bool LegacyCurveBinder::BindCurve(const LegacyCurveKey& key, BoundCurve& bound, Transform& root)
{
    Transform* transform = key.path[0] == '\0' ? &root : root.Find(key.path, false);
    if (transform == nullptr)
        return false;
    BoundCurve result = bound;
    if (BindKey(key, *transform, result) == kUnbound)
    {
        // What a refused registry bind wrote stays; the other paths wrote nothing.
        bound.property = result.property;
        return false;
    }
    bound = result;
    return true;
}

Object* ResolveCurveScript(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* script = Object::FindByInstanceID(instanceID);
    return script != nullptr ? script : ReadObjectByInstanceID(instanceID);
}

LegacyCurveBinder* GetLegacyCurveBinder() { return g_LegacyCurveBinder; }

void CreateLegacyCurveBinder(void*)
{
    void* memory = ZANTH_MALLOC_ALIGNED(kMemAnimation, sizeof(LegacyCurveBinder), alignof(LegacyCurveBinder));
    g_LegacyCurveBinder = new (memory) LegacyCurveBinder();
}

void DestroyLegacyCurveBinder(void*)
{
    if (g_LegacyCurveBinder == nullptr)
        return;
    g_LegacyCurveBinder->~LegacyCurveBinder();
    ZANTH_FREE(kMemAnimation, g_LegacyCurveBinder);
    g_LegacyCurveBinder = nullptr;
}

void CompactBoundCurves(const CurveKeyTable& keys, dynamic_array<BoundCurve>& bound)
{
    // Unbound records keep their places: the states' curve tables index the array by key.
    (void)keys;
    (void)bound;
}

bool SetBoundCurveFloat(const BoundCurve& bound, float value)
{
    const int32_t type = bound.GetBindType();
    if (type > kBoundLegacyObjectReference && bound.property.kind == nullptr)
    {
        Renderer* renderer = static_cast<Renderer*>(bound.property.targetObject);
        const int slot = static_cast<int>(reinterpret_cast<uintptr_t>(bound.property.valuePointer));
        if (renderer == nullptr || slot >= renderer->GetMaterialCount())
            return false;
        Material* material = renderer->GetMaterialInstance(slot, true);
        if (material == nullptr)
            return false;
        const int32_t nameID = MaterialBindNameID(type);
        switch (MaterialBindKind(type))
        {
            case kBoundMaterialFloat: material->SetFloat(nameID, value); return true;
            case kBoundMaterialVectorComponent: material->SetColorComponent(nameID, MaterialBindComponent(type), value); return true;
            case kBoundMaterialScaleOffsetComponent:
                material->SetTextureScaleOffsetComponent(nameID, MaterialBindComponent(type), value);
                return true;
            default: return false;
        }
    }
    SetBoundFloat(bound.property, value);
    return true;
}

void NotifyBoundCurveTarget(const BoundCurve& bound)
{
    const int32_t type = bound.GetBindType();
    if ((type == kBoundLegacyFloat || type == kBoundLegacyBool) && bound.property.targetObject != nullptr)
        NotifyAnimatedObject(*bound.property.targetObject);
}
