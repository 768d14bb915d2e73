#pragma once
// LensFlare (class 123): ties a flare asset to its game object's position (or facing, when
// directional). Its setters store the value and refresh its flare-manager entry when it holds one.
//
// This is the least form: there is no flare manager yet, so the handle stays -1 and nothing is
// refreshed. Flare (class 121) is the least asset the reference names.
//
// Main thread.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Color.h"

#include <cstdint>

class Flare : public NamedObject
{
public:
    Flare(MemoryLabel label, ObjectCreationMode mode);
    ~Flare() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
};

class LensFlare : public Behaviour
{
public:
    LensFlare(MemoryLabel label, ObjectCreationMode mode);
    ~LensFlare() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    // Colour (1, 1, 1, 0), brightness 1, fade speed 3, ignoring layers 1 and 2, not directional;
    // the flare stays.
    void ResetToDefaults() override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The flare by its instance id (loaded when not in memory); null when it names nothing or no
    // flare.
    Flare* GetFlare() const;
    void SetFlare(const Flare* flare);
    void SetColor(const ColorRGBA& color);
    void SetBrightness(float brightness);
    void SetFadeSpeed(float speed);
    const ColorRGBA& GetColor() const { return m_Color; }
    float GetBrightness() const { return m_Brightness; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }

    // Stored fields, in stored order.
    int32_t m_Flare;
    ColorRGBA m_Color;
    float m_Brightness;
    float m_FadeSpeed;
    uint32_t m_IgnoreLayers;
    bool m_Directional;

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    // The flare manager's entry; -1 while unregistered, which it always is without a manager.
    int32_t m_FlareHandle;
};
