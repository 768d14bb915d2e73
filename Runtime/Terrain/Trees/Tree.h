#pragma once
// Tree (class 193): the component tree prefabs carry when they stand in the scene as ordinary game
// objects. Whenever one of its game object's renderers is about to render ("OnWillRenderObject") it
// writes the tree's wind into that renderer's own property sheet: the SpeedTree wind of its wind
// asset through the wind manager, or else the summed force of the wind zones as "_Wind" in the
// tree's local space. Trees of one LOD group with the same asset share one wind, kept by the first
// such tree of the group.
//
// Main thread.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

class Renderer;
class SpeedTreeWindAsset;
class TypeRegistry;

class Tree : public Component
{
public:
    Tree(MemoryLabel label, ObjectCreationMode mode);
    ~Tree() override;
    const ClassRecord* GetClassRecord() const override;
    // Class 193 under Component; a registry that holds it already keeps its record.
    static void RegisterClass(TypeRegistry& registry);
    // The class's "OnWillRenderObject" handler in the message table.
    static void RegisterMessages();
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // kInterestWillRenderObject: the game object's renderers ask before they render.
    uint32_t GetMessageInterest() const override;
    // Clears the mesh renderer's property block and wind flag and gives the local wind back.
    void WillDestroyComponent() override;

    // Writes the wind for the first renderer of the game object; whether SpeedTree wind is on.
    bool OnWillRenderObject();
    // The SpeedTree path of OnWillRenderObject; true when the written wind is enabled.
    bool UpdateSpeedTreeWind(SpeedTreeWindAsset& asset);
    // The wind asset the reference names, loaded when needed; null for none.
    SpeedTreeWindAsset* GetSpeedTreeWindAsset() const;

    // Stored: the instance id of the wind asset (0 none).
    int32_t m_SpeedTreeWindAsset;
    // Run time: the time of the last wind update as its group's owner (-1 none), the manager's
    // local-wind slot and the tree's wind clocks.
    float lastWindUpdateTime;
    SpeedTreeLocalWind* localWind;
    WindInstanceState windState;
};

extern ClassRecord g_TreeClassRecord;

// Whether the material (by instance id) resolves and its saved "_WindQuality" exists and is not 0.
bool MaterialTakesWind(int32_t materialID);
// The tree renderer's wind-asset finder: true when the game object has a Tree, with its asset id.
bool FindTreeWindAsset(const GameObject& gameObject, int32_t& windAsset);
