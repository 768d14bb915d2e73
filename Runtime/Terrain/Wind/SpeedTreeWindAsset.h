#pragma once
// SpeedTreeWindAsset (class 228): a named asset holding the SpeedTree wind of one tree model, which
// a tree references; while it is loaded the wind manager advances its wind. Its stored form is the
// name, then the wind's stored part.
//
// Main thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

class SpeedTreeWindAsset : public NamedObject
{
public:
    SpeedTreeWindAsset(MemoryLabel label, ObjectCreationMode mode);
    ~SpeedTreeWindAsset() override;
    const ClassRecord* GetClassRecord() const override;
    // The wind is the manager's shared wind from loading until destruction.
    void AfterLoad(int32_t mode) override;
    void PrepareForDestruction() override;
    // The factory on the landed class record.
    static void InstallClassHooks();
    DECLARE_OBJECT_SERIALIZE();

    SpeedTreeWind m_Wind;
};
