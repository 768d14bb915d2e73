#pragma once
// SpeedTreeWindAsset (class 228): a named asset holding the SpeedTree wind of one tree model, which
// a tree references. Its stored form is the name, then the wind's stored part.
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
    // The factory on the landed class record.
    static void InstallClassHooks();
    DECLARE_OBJECT_SERIALIZE();

    SpeedTreeWind m_Wind;
};
