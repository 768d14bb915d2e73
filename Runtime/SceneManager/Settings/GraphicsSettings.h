#pragma once
// GraphicsSettings: the global manager of slot 6, loaded with the first start-up stage. Its stored
// settings (shaders always included, tier settings, the render pipeline) belong to the lighting and
// environment subsystem; this is the least form the start-up needs: the class exists, loads with
// the other managers and is applied once the graphics device exists.
//
// Main thread only.

#include "Runtime/BaseClasses/GameManager.h"

class GraphicsSettings : public GlobalGameManager
{
public:
    GraphicsSettings(MemoryLabel label, ObjectCreationMode mode);
    ~GraphicsSettings() override;
    const ClassRecord* GetClassRecord() const override;

    // Nothing beyond the global manager's own part yet.
    DECLARE_OBJECT_SERIALIZE();

    // The factory of class 30, installed before the core classes register.
    static void InstallClassHooks();
};

// Null while no GraphicsSettings is loaded.
GraphicsSettings* GetGraphicsSettingsPtr();
