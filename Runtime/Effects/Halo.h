#pragma once
// Halo (class 122): a glow at its game object's position, one halo-manager entry while enabled,
// following the transform. HaloLayer (class 125) is kept for stored scenes and does nothing: every
// camera draws halos.
//
// Main thread.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Color.h"

#include <cstdint>

class Halo : public Behaviour
{
public:
    Halo(MemoryLabel label, ObjectCreationMode mode);
    ~Halo() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    // Colour (128, 128, 128, 255), size 5.
    void ResetToDefaults() override;
    void AfterLoad(int32_t mode) override;
    DECLARE_OBJECT_SERIALIZE();

    int32_t GetHaloHandle() const { return m_HaloHandle; }
    // Rewrites the entry when the component holds one.
    void UpdateEntry();

    // Stored fields: the colour bytes r, g, b, a (red in the low byte) and the radius.
    ColorRGBA32 m_Color;
    float m_Size;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void WriteEntry();
    // 0 while unregistered.
    int32_t m_HaloHandle;
};

class HaloLayer : public Behaviour
{
public:
    HaloLayer(MemoryLabel label, ObjectCreationMode mode);
    ~HaloLayer() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    DECLARE_OBJECT_SERIALIZE();

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
