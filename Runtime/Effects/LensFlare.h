#pragma once
// Lens flares. Flare (class 121) is the shared asset: a texture of images side by side, the code of
// their layout and the elements, one quad each on the line from the source through the screen
// centre. LensFlare (class 123) ties a flare to its game object's position (or facing, when
// directional) and keeps one flare-manager entry current while it is enabled. FlareLayer (class
// 124) makes its camera show flares. DrawLensFlares is the manager's drawer, installed with the
// class hooks.
//
// Main thread; the flare geometry is written by jobs from a snapshot.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class FlareManager;
struct HaloAndFlareCamera;
struct HaloFlareVertex;

struct FlareElement
{
    uint32_t m_ImageIndex;
    float m_Position;
    float m_Size;
    ColorRGBA m_Color;
    bool m_UseLightColor;
    bool m_Rotate;
    bool m_Zoom;
    bool m_Fade;
};

// An image's rectangle in the flare texture: u from left to right, y measured down from the top.
struct FlareImageRect
{
    float uLeft;
    float uRight;
    float yTop;
    float yBottom;
};

// The image's cell for the layout, inset by half a texel (halfTexelX, halfTexelY) except where a
// layout's edge has none. Indices beyond the layout's images continue the same formula.
FlareImageRect CalculateFlareImageRect(int32_t layout, uint32_t imageIndex, float halfTexelX, float halfTexelY);

class Flare : public NamedObject
{
public:
    Flare(MemoryLabel label, ObjectCreationMode mode);
    ~Flare() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    // One element (the first kept) with its reset values, fog on, layout 0; the texture stays.
    void ResetToDefaults() override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    int32_t m_FlareTexture;
    int32_t m_TextureLayout;
    dynamic_array<FlareElement> m_Elements;
    bool m_UseFog;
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
    void AfterLoad(int32_t mode) override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The flare by its instance id (loaded when not in memory); null when it names nothing or no
    // flare.
    Flare* GetFlare() const;
    // The setters store, then refresh the manager entry when the component holds one.
    void SetFlare(const Flare* flare);
    void SetColor(const ColorRGBA& color);
    void SetBrightness(float brightness);
    void SetFadeSpeed(float speed);
    const ColorRGBA& GetColor() const { return m_Color; }
    float GetBrightness() const { return m_Brightness; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }
    // Writes the whole entry: position (or facing), flare, layer, settings.
    void UpdateEntry();

    // Stored fields, in stored order.
    int32_t m_Flare;
    ColorRGBA m_Color;
    float m_Brightness;
    float m_FadeSpeed;
    uint32_t m_IgnoreLayers;
    bool m_Directional;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // The flare manager's entry; -1 while unregistered.
    int32_t m_FlareHandle;
};

// Registers its game object's camera with the flare manager while enabled.
class FlareLayer : public Behaviour
{
public:
    FlareLayer(MemoryLabel label, ObjectCreationMode mode);
    ~FlareLayer() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    DECLARE_OBJECT_SERIALIZE();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
};

// The flares visible from the camera, one quad per element, batched by texture.
void DrawLensFlares(FlareManager& manager, const HaloAndFlareCamera& camera, const Matrix4x4f& worldToCamera);
// What one flare's geometry job reads: the camera's matrices, the flare's brightness after
// visibility, its source and the asset's layout, fog flag and elements, the fog density, twice the
// near plane, half a texel of the texture and whether the camera renders in stereo.
struct FlareSnapshot
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    float brightness;
    ColorRGBA color;
    Vector3f position;
    bool directional;
    bool useFog;
    bool stereo;
    int32_t textureLayout;
    float fogDensity;
    float twiceNear;
    float halfTexelX;
    float halfTexelY;
    const FlareElement* elements;
    uint32_t elementCount;
};
// Four vertices per element into out.
void WriteFlareGeometry(const FlareSnapshot& flare, HaloFlareVertex* out);
// The brightness as the elements' colours take it: the linear-to-gamma curve.
float FlareGammaBrightness(float brightness);
