#pragma once
// The legacy binder: the Animation component's clips name their targets by strings (a transform
// path, a class id, an attribute, a script). The component gathers the distinct curve keys of all
// its clips into one CurveKeyTable, and BindCurves resolves each key once into a BoundCurve: a
// transform channel, the game object's active state, a material property through the renderer, or
// a component field (directly from its type tree or through the binding registry). Clip sampling
// binds single keys with BindCurve.
//
// One global binder (runtime-initialisation table) caches each class's type tree from first use to
// shutdown. Main thread only; nothing is locked.

#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

#include <sparsehash/dense_hash_map>

class Object;
class Transform;
class TypeTree;

// One distinct curve target. The strings are borrowed from the clip's curve records, which outlive
// the table they are used in.
struct LegacyCurveKey
{
    const char* path = "";
    int32_t classID = -1;
    const char* attribute = "";
    Object* script = nullptr;
    uint32_t hash = 0;
};

// h(path) ^ h(attribute) ^ 4 with the ELF hash over signed bytes; 0 and 1 (the table's empty and
// deleted keys) become 2.
uint32_t ComputeLegacyCurveKeyHash(const char* path, const char* attribute);
// The hash cached in a curve record, computed into it when it is still 0.
uint32_t CachedLegacyCurveKeyHash(uint32_t& cache, const char* path, const char* attribute);

struct LegacyCurveKeyHasher
{
    size_t operator()(const LegacyCurveKey& key) const { return key.hash; }
};
struct LegacyCurveKeyEqual
{
    bool operator()(const LegacyCurveKey& a, const LegacyCurveKey& b) const;
};

// Distinct keys with dense indices in the order of first insertion.
class CurveKeyTable
{
public:
    typedef google::dense_hash_map<LegacyCurveKey, int32_t, LegacyCurveKeyHasher, LegacyCurveKeyEqual> Map;

    CurveKeyTable();
    // The key's index: the existing one, or the count before it for a new key.
    int32_t Insert(const LegacyCurveKey& key);
    // -1 when absent.
    int32_t Find(const LegacyCurveKey& key) const;
    size_t size() const { return m_Map.size(); }
    Map::const_iterator begin() const { return m_Map.begin(); }
    Map::const_iterator end() const { return m_Map.end(); }

private:
    Map m_Map;
};

enum LegacyBindType : int32_t
{
    kUnbound = 0,
    kBoundLocalPosition = 1,
    kBoundLocalRotation = 2,
    kBoundLocalScale = 3,
    kBoundLocalEuler = 4,
    kBoundLegacyFloat = 5,
    kBoundLegacyBool = 6,
    kBoundLegacyGameObjectActive = 7,
    kBoundMaterialReference = 8,
    kBoundLegacyObjectReference = 9,
    kBoundMaterialFloat = 10,
    kBoundMaterialVectorComponent = 11,
    kBoundMaterialScaleOffsetComponent = 12,
};

// The material kinds pack kind (bits 0-3), the property name id (4-27) and the component (28-31).
inline int32_t MaterialBindKind(int32_t bindType) { return bindType & 0xF; }
inline int32_t MaterialBindNameID(int32_t bindType) { return static_cast<int32_t>((static_cast<uint32_t>(bindType) >> 4) & 0xFFFFFFu); }
inline int32_t MaterialBindComponent(int32_t bindType) { return static_cast<int32_t>(static_cast<uint32_t>(bindType) >> 28); }

// The registry's BoundProperty first, so a record serves wherever one is expected: value pointer
// (the material slot index for material kinds), bind type, binding kind, target object.
struct BoundCurve
{
    BoundProperty property;
    int32_t targetInstanceID = 0;
    // Active states (indices into the component's active list) that animate this record.
    uint32_t stateMask = 0;

    int32_t GetBindType() const { return property.valueType; }
    Object* GetTargetObject() const { return property.targetObject; }
};

// The transform change bits BindCurves gathers.
enum : uint32_t
{
    kLegacyPositionChanged = 1,
    kLegacyRotationChanged = 2,
    kLegacyScaleChanged = 8,
};

class LegacyCurveBinder
{
public:
    LegacyCurveBinder();
    ~LegacyCurveBinder();
    LegacyCurveBinder(const LegacyCurveBinder&) = delete;
    LegacyCurveBinder& operator=(const LegacyCurveBinder&) = delete;

    // One record per key at the key's index; the top-most animated transforms, each once, and the
    // change bits of the bound transform channels.
    void BindCurves(const CurveKeyTable& keys, Transform& root, dynamic_array<BoundCurve>& bound,
                    dynamic_array<Transform*>& animatedTransforms, uint32_t& changeMask);
    // One key; false when the path or the target does not bind (the record is then as it was,
    // except what a refused registry bind wrote).
    bool BindCurve(const LegacyCurveKey& key, BoundCurve& bound, Transform& root);
    // An attribute of one object; both outputs cleared first. True exactly for a non-zero type.
    bool ResolveTargetAddress(int32_t classID, Object& target, const char* attribute, void*& targetPointer,
                              int32_t& bindType);

    size_t GetCachedTypeTreeCount() const { return m_TypeTrees.size(); }

private:
    // The record's bind type, or 0; shared by both binds.
    int32_t BindKey(const LegacyCurveKey& key, Transform& transform, BoundCurve& bound);
    TypeTree& TypeTreeOf(int32_t classID, Object& object);

    struct CachedTree
    {
        int32_t classID;
        TypeTree* tree;
    };
    dynamic_array<CachedTree> m_TypeTrees;
};

// The script a float curve names: the object in memory, else loaded; null for 0 or none.
Object* ResolveCurveScript(int32_t instanceID);

// Null outside its runtime-initialisation lifetime.
LegacyCurveBinder* GetLegacyCurveBinder();
void CreateLegacyCurveBinder(void* userData);
void DestroyLegacyCurveBinder(void* userData);

// No change when the array holds one record per key, which BindCurves always leaves.
void CompactBoundCurves(const CurveKeyTable& keys, dynamic_array<BoundCurve>& bound);
// Writes one sampled float: material kinds through the renderer's own material instance (false for
// a slot past its materials), everything else through the registry.
bool SetBoundCurveFloat(const BoundCurve& bound, float value);
// Fields written directly (float and bool) tell their object; other kinds need no notice.
void NotifyBoundCurveTarget(const BoundCurve& bound);
