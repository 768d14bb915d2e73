#pragma once
// How a render node takes its materials: a material slot's instance id resolved to the material's
// shared data (one reference for the node) and its custom render queue, or the default material's
// shared data with queue -1 for an empty slot and for an id that does not name a material.
//
// Resolving may load and rebuild (main thread), or, for fills on job workers, only take data that is
// in memory, built and current.

#include <cstdint>

struct RenderNodeMaterial;
class SharedMaterialData;
template<class T>
class CountedReferenceTakeRun;

enum RenderNodeMaterialResult
{
    kRenderNodeMaterialResolved = 0,
    // The slot is empty or names no material: the default material's data went into the entry.
    kRenderNodeMaterialDefault = 1,
    // Only without rebuilding: the material is not in memory or its data is not current; the entry is
    // untouched and holds no reference.
    kRenderNodeMaterialNotReady = 2,
};

// With a run, a built material's reference is counted into it (fills without rebuilding only).
RenderNodeMaterialResult AcquireRenderNodeMaterial(int32_t materialID, bool allowLoadAndRebuild, RenderNodeMaterial& out,
                                                   CountedReferenceTakeRun<SharedMaterialData>* run = nullptr);
// The default material's shared data with one reference (none before graphics started), queue -1.
void AcquireDefaultRenderNodeMaterial(RenderNodeMaterial& out);

class Object;
// The object of the id when it is in the instance-id table; nothing is loaded. Null for 0.
Object* FindObjectInMemory(int32_t instanceID);
