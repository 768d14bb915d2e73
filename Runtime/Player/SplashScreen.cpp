#include "Runtime/Player/SplashScreen.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Platform/Linux/PlayerClock.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <mutex>

namespace
{
const float kShortestLogoSeconds = 2.0f;
const double kFadeOutSeconds = 0.5;
const double kLogoFadeSeconds = 0.8;
const char kEngineLogoName[] = "ZanthSplash-cube.png";
const char kQuadShaderName[] = "Hidden/Internal-GUITexture";
// Not saved, not shown, not unloaded: the material lives as long as the process.
const uint32_t kQuadMaterialHideFlags = 61;
const uint32_t kClearColorDepthStencil = 7;
const int kLinearColorSpace = 1;
const ColorRGBA kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBA kDarkLogoColor(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);

struct SplashRecord
{
    int state = kSplashNotStarted;
    double phaseStart = 0.0;
    double sequenceStart = 0.0;
    double phaseDuration = 0.0;
    float totalDuration = 0.0f;
    float backgroundZoom = 0.0f;
    float logoZoom = 0.0f;
    Sprite* engineLogo = nullptr;
    float engineLogoAspect = 0.0f;
    bool engineLogoBelow = false;
    int logoIndex = 0;
    Texture2D* currentTexture = nullptr;
    float currentAspect = 0.0f;
    Rectf currentUVs;
    ColorRGBA currentTint = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    bool paused = false;
    double pauseTime = 0.0;
};

SplashRecord g_Splash;
double (*g_Clock)() = nullptr;
Sprite* (*g_EngineLogoLookup)() = nullptr;
// By id: the engine's clean-up destroys every object, the material included.
int32_t g_QuadMaterialID = 0;
int32_t g_MainTexName = -1;
std::once_flag g_MainTexNameOnce;

double Now()
{
    return g_Clock != nullptr ? g_Clock() : TimeSinceFirstCall();
}

const SplashScreenSettings* Settings()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? &settings->m_SplashScreen : nullptr;
}

// References resolve from memory, else from their files.
template<class T>
T* Resolve(int32_t instanceID, const ClassRecord& record)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(record) ? static_cast<T*>(object) : nullptr;
}

Sprite* FindEngineLogo()
{
    if (g_EngineLogoLookup != nullptr)
        return g_EngineLogoLookup();
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    Object* logo = resources != nullptr ? resources->GetResource(&g_SpriteClassRecord, kEngineLogoName) : nullptr;
    return logo != nullptr && logo->IsDerivedFrom(g_SpriteClassRecord) ? static_cast<Sprite*>(logo) : nullptr;
}

ColorRGBA StyleColor(const SplashScreenSettings& settings)
{
    return settings.m_SplashScreenLogoStyle != 0 ? kWhite : kDarkLogoColor;
}

float AspectOf(const Sprite& sprite)
{
    const Rectf& rect = sprite.GetRect();
    return rect.height != 0.0f ? rect.width / rect.height : 0.0f;
}

// The sprite's texture and its rectangle over the texture's size; null where either would divide
// by zero, which makes a blank phase.
Texture2D* SpriteImage(const Sprite& sprite, Rectf& uvs)
{
    const SpriteRenderData& data = sprite.GetRenderData();
    Texture2D* texture = Resolve<Texture2D>(data.texture, g_Texture2DClassRecord);
    if (texture == nullptr || sprite.GetRect().height == 0.0f)
        return nullptr;
    const float width = static_cast<float>(texture->GetDataWidth());
    const float height = static_cast<float>(texture->GetDataHeight());
    if (width <= 0.0f || height <= 0.0f)
        return nullptr;
    uvs = Rectf(data.textureRect.x / width, data.textureRect.y / height, data.textureRect.width / width,
                data.textureRect.height / height);
    return texture;
}

double PhaseLength(const SplashScreenLogo* entry)
{
    return entry != nullptr ? std::max(entry->duration, kShortestLogoSeconds) : kShortestLogoSeconds;
}

void SetupEngineSplashLogo(const SplashScreenSettings& settings, const SplashScreenLogo* entry)
{
    g_Splash.phaseDuration = PhaseLength(entry);
    g_Splash.currentAspect = g_Splash.engineLogoAspect;
    g_Splash.currentTexture = g_Splash.engineLogo != nullptr ? SpriteImage(*g_Splash.engineLogo, g_Splash.currentUVs) : nullptr;
    g_Splash.currentTint = StyleColor(settings);
}

bool SetupSplashLogo(const SplashScreenSettings& settings, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= settings.m_SplashScreenLogos.size())
    {
        g_Splash.currentTexture = nullptr;
        return false;
    }
    const SplashScreenLogo& entry = settings.m_SplashScreenLogos[index];
    Sprite* sprite = Resolve<Sprite>(entry.logo.instanceID, g_SpriteClassRecord);
    if (sprite != nullptr && sprite == g_Splash.engineLogo)
    {
        SetupEngineSplashLogo(settings, &entry);
        return true;
    }
    g_Splash.currentTexture = nullptr;
    if (sprite != nullptr)
    {
        g_Splash.currentAspect = AspectOf(*sprite);
        g_Splash.currentTexture = SpriteImage(*sprite, g_Splash.currentUVs);
        g_Splash.currentTint = kWhite;
    }
    g_Splash.phaseDuration = PhaseLength(&entry);
    return true;
}

void InitSplashScreen()
{
    const SplashScreenSettings* settings = Settings();
    if (settings == nullptr)
        return;
    switch (settings->m_SplashScreenAnimation)
    {
    case 1:
        g_Splash.backgroundZoom = 0.2f;
        g_Splash.logoZoom = 0.6f;
        break;
    case 2:
        g_Splash.backgroundZoom = settings->m_SplashScreenBackgroundAnimationZoom;
        g_Splash.logoZoom = settings->m_SplashScreenLogoAnimationZoom;
        break;
    default:
        g_Splash.backgroundZoom = 0.0f;
        g_Splash.logoZoom = 0.0f;
        break;
    }
    g_Splash.engineLogo = FindEngineLogo();
    if (g_Splash.engineLogo == nullptr)
        return;
    g_Splash.engineLogoAspect = AspectOf(*g_Splash.engineLogo);

    float total = 0.0f;
    bool listed = false;
    for (const SplashScreenLogo& entry : settings->m_SplashScreenLogos)
    {
        total += std::max(entry.duration, kShortestLogoSeconds);
        listed = listed || Resolve<Sprite>(entry.logo.instanceID, g_SpriteClassRecord) == g_Splash.engineLogo;
    }
    g_Splash.totalDuration = settings->m_SplashScreenLogos.empty() || total < kShortestLogoSeconds ? kShortestLogoSeconds : total;
    const bool engineLogoAllowed = settings->m_ShowZanthSplashLogo;
    g_Splash.engineLogoBelow = engineLogoAllowed && !listed;

    g_Splash.logoIndex = 0;
    if (!SetupSplashLogo(*settings, 0) && engineLogoAllowed)
    {
        g_Splash.engineLogoBelow = false;
        SetupEngineSplashLogo(*settings, nullptr);
    }
}

void UpdateSplashScreen()
{
    if (g_Splash.paused)
        return;
    if (g_Splash.state == kSplashNotStarted)
    {
        BeginSplashScreen();
        if (g_Splash.state == kSplashFinished)
            return;
    }
    if (g_Splash.state == kSplashFinished)
        return;
    const double now = Now();
    if (static_cast<float>(now - g_Splash.phaseStart) < g_Splash.phaseDuration)
        return;
    if (g_Splash.state == kSplashShowingLogos)
    {
        ++g_Splash.logoIndex;
        const SplashScreenSettings* settings = Settings();
        if (settings != nullptr && SetupSplashLogo(*settings, g_Splash.logoIndex))
        {
            g_Splash.phaseStart = now;
            return;
        }
        g_Splash.state = kSplashFadingOut;
        g_Splash.phaseDuration = kFadeOutSeconds;
        g_Splash.phaseStart = now;
    }
    else if (g_Splash.state == kSplashFadingOut)
    {
        g_Splash.state = kSplashFinished;
        g_Splash.phaseStart = now;
    }
}

ColorRGBA BackgroundColor(const SplashScreenSettings& settings)
{
    ColorRGBA color = settings.m_SplashScreenBackgroundColor;
    if (Resolve<Texture2D>(settings.m_SplashScreenBackgroundLandscape.instanceID, g_Texture2DClassRecord) != nullptr)
        return kWhite;
    const float opacity = std::max(0.0f, settings.m_SplashScreenOverlayOpacity);
    if (opacity <= 0.0f)
        return color;
    if (settings.m_SplashScreenLogoStyle == 1)
    {
        const float brightest = std::max(color.r, std::max(color.g, color.b));
        if (brightest <= 0.5f)
            return color;
        const float f = (1.0f - 0.5f / brightest) * opacity;
        color.r *= 1.0f - f;
        color.g *= 1.0f - f;
        color.b *= 1.0f - f;
        color.a = color.a * (1.0f - f) + f;
        return color;
    }
    const float darkest = std::min(color.r, std::min(color.g, color.b));
    if (darkest >= 0.5f)
        return color;
    const float f = (1.0f - 0.5f / (1.0f - darkest)) * opacity;
    color.r = color.r * (1.0f - f) + f;
    color.g = color.g * (1.0f - f) + f;
    color.b = color.b * (1.0f - f) + f;
    color.a = color.a * (1.0f - f) + f;
    return color;
}

Material* QuadMaterial()
{
    std::call_once(g_MainTexNameOnce, [] {
        FastPropertyName name;
        name.Init("_MainTex");
        g_MainTexName = name.index;
    });
    if (Material* material = Resolve<Material>(g_QuadMaterialID, g_MaterialClassRecord))
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? Shader::FindShaderByName(*mapper, kQuadShaderName) : nullptr;
    Material* material = Material::CreateMaterial(shader, kQuadMaterialHideFlags);
    g_QuadMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// The tint is halved: the GUI texture shader doubles the vertex colour.
void DrawSplashQuad(GfxDevice& device, const Rectf& rect, Texture* texture, const ColorRGBA& tint, const Rectf& uvs)
{
    Material* material = QuadMaterial();
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (material == nullptr || texture == nullptr || context == nullptr)
        return;
    material->SetTexture(g_MainTexName, texture);
    Shader* shader = material->GetShaderOrErrorShader();
    const uint32_t* channels =
        material->SetPassWithShader(0, *context, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0, true);
    if (channels == nullptr)
        return;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    const float corners[4][4] = {
        {rect.x, rect.y, uvs.x, uvs.y},
        {rect.x, rect.y + rect.height, uvs.x, uvs.y + uvs.height},
        {rect.x + rect.width, rect.y + rect.height, uvs.x + uvs.width, uvs.y + uvs.height},
        {rect.x + rect.width, rect.y, uvs.x + uvs.width, uvs.y},
    };
    for (const float* corner : corners)
    {
        device.ImmediateColor(tint.r * 0.5f, tint.g * 0.5f, tint.b * 0.5f, tint.a * 0.5f);
        device.ImmediateTexCoordAll(corner[2], corner[3], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

// Fades in over 0.8 s from start and out over 0.8 s to end; zoomed in towards the end.
void DrawSplashLogo(GfxDevice& device, const Rectf& rect, Texture* texture, const Rectf& uvs, ColorRGBA tint, bool zoom,
                    double start, double end, float aspect, float scale)
{
    if (texture == nullptr || aspect <= 0.0f)
        return;
    const double now = Now();
    double alpha = std::min(now - start, end - now) / kLogoFadeSeconds;
    if (alpha <= 0.0)
        return;
    tint.a = static_cast<float>(std::min(alpha, 1.0));
    const float shrink = zoom ? static_cast<float>(1.0 / (1.0 + 0.05 * g_Splash.logoZoom * (end - now))) : 1.0f;
    const float boxWidth = scale * shrink * rect.width;
    const float boxHeight = scale * shrink * rect.height;
    float width = boxWidth;
    float height = boxWidth / aspect;
    if (boxWidth > boxHeight * aspect)
    {
        width = boxHeight * aspect;
        height = boxHeight;
    }
    const Rectf logo(rect.x + (rect.width - width) * 0.5f, rect.y + (rect.height - height) * 0.5f, width, height);
    DrawSplashQuad(device, logo, texture, tint, uvs);
}

struct BackgroundImage
{
    Texture2D* texture;
    float aspect;
    Rectf uvs;
};

// The landscape image, or the portrait one on a screen taller than wide when it resolves.
BackgroundImage ChooseBackground(const SplashScreenSettings& settings, const Rectf& screen)
{
    BackgroundImage image = {Resolve<Texture2D>(settings.m_SplashScreenBackgroundLandscape.instanceID, g_Texture2DClassRecord),
                             settings.m_SplashScreenBackgroundLandscapeAspect, settings.m_SplashScreenBackgroundLandscapeUvs};
    if (image.texture == nullptr || !(screen.height > screen.width))
        return image;
    if (Texture2D* portrait = Resolve<Texture2D>(settings.m_SplashScreenBackgroundPortrait.instanceID, g_Texture2DClassRecord))
        image = BackgroundImage{portrait, settings.m_SplashScreenBackgroundPortraitAspect,
                                settings.m_SplashScreenBackgroundPortraitUvs};
    return image;
}

void DrawBackground(GfxDevice& device, const SplashScreenSettings& settings, const Rectf& screen, const ColorRGBA& color)
{
    const BackgroundImage image = ChooseBackground(settings, screen);
    if (image.texture == nullptr)
    {
        DrawSplashQuad(device, screen, GetWhiteTexture(), color, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        return;
    }
    Texture2D* texture = image.texture;
    const float aspect = image.aspect;
    const Rectf uvs = image.uvs;
    // Cover the screen, then zoom out over the sequence.
    const float covered = aspect * screen.height;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    if (screen.width > covered)
        scaleY = screen.width != 0.0f ? covered / screen.width : 1.0f;
    else
        scaleX = covered != 0.0f ? screen.width / covered : 1.0f;
    const float k = 0.05f * g_Splash.backgroundZoom;
    const float total = g_Splash.totalDuration;
    const float elapsed = static_cast<float>(Now() - g_Splash.sequenceStart);
    const float zoom = (1.0f + k * (total - elapsed)) / (1.0f + k * total);
    const float width = zoom * scaleX * uvs.width;
    const float height = zoom * scaleY * uvs.height;
    const Rectf window(uvs.x + (uvs.width - width) * 0.5f, uvs.y + (uvs.height - height) * 0.5f, width, height);
    DrawSplashQuad(device, screen, texture, color, window);
}

void DrawLogos(GfxDevice& device, const SplashScreenSettings& settings, const Rectf& screen)
{
    const float side = std::min(screen.width, screen.height);
    const Rectf area((screen.width - side) / 4.0f, (screen.height - side) / 4.0f, (screen.width + side) / 2.0f,
                     (screen.height + side) / 2.0f);
    const double phaseEnd = g_Splash.phaseStart + g_Splash.phaseDuration;
    if (!g_Splash.engineLogoBelow)
    {
        DrawSplashLogo(device, area, g_Splash.currentTexture, g_Splash.currentUVs, g_Splash.currentTint, true,
                       g_Splash.phaseStart, phaseEnd, g_Splash.currentAspect, 0.8f);
        return;
    }
    const Rectf upper(area.x, area.y + 0.25f * area.height, area.width, 0.75f * area.height);
    DrawSplashLogo(device, upper, g_Splash.currentTexture, g_Splash.currentUVs, g_Splash.currentTint, true,
                   g_Splash.phaseStart, phaseEnd, g_Splash.currentAspect, 0.8f);
    if (g_Splash.engineLogo == nullptr)
        return;
    Rectf uvs;
    Texture2D* texture = SpriteImage(*g_Splash.engineLogo, uvs);
    const Rectf strip(area.x, area.y + 0.15f * area.height, area.width, 0.1f * area.height);
    DrawSplashLogo(device, strip, texture, uvs, StyleColor(settings), false, g_Splash.sequenceStart,
                   g_Splash.sequenceStart + g_Splash.totalDuration, g_Splash.engineLogoAspect, 1.0f);
}
} // namespace

bool IsSplashScreenEnabled()
{
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr && settings->m_ShowZanthSplashScreen;
}

void BeginSplashScreen()
{
    g_Splash.state = kSplashShowingLogos;
    g_Splash.phaseStart = Now();
    g_Splash.sequenceStart = g_Splash.phaseStart;
    InitSplashScreen();
}

void DrawSplashScreen(bool clearBackground)
{
    // A headset presents its own splash; the sequence here waits for it without advancing.
    VRDeviceInterface* vr = GetVRInterface();
    if (vr != nullptr && vr->IsDeviceActive() && vr->ShouldShowSplash())
        return;
    UpdateSplashScreen();
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const bool frameWasOpen = device->IsInsideFrame();
    if (!device->IsValidState())
    {
        device->HandleInvalidState();
        return;
    }
    if (!frameWasOpen)
        device->BeginFrame();
    const SplashScreenSettings* settings = Settings();
    if (clearBackground && settings != nullptr)
    {
        const ColorRGBA& background = settings->m_SplashScreenBackgroundColor;
        const float color[4] = {background.r, background.g, background.b, background.a};
        device->Clear(kClearColorDepthStencil, color, 1.0f, 0);
    }
    DeviceMatrixState saved;
    SaveDeviceMatrices(saved, *device);
    SetupFullScreenOrthoMatrices();
    const ScreenManager* screenManager = GetScreenManagerIfAny();
    if (g_Splash.state != kSplashFinished && settings != nullptr && screenManager != nullptr)
    {
        ColorRGBA color = BackgroundColor(*settings);
        if (g_Splash.state == kSplashFadingOut && !g_Splash.paused)
        {
            const double elapsed = Now() - g_Splash.phaseStart;
            const double t = elapsed > kFadeOutSeconds ? 1.0 : std::clamp(2.0 * elapsed, 0.0, 1.0);
            color.a = static_cast<float>(1.0 - (3.0 * t * t - 2.0 * t * t * t));
        }
        const Rectf screen(0.0f, 0.0f, static_cast<float>(screenManager->GetWidth()),
                           static_cast<float>(screenManager->GetHeight()));
        DrawBackground(*device, *settings, screen, color);
        if (g_Splash.state == kSplashShowingLogos)
            DrawLogos(*device, *settings, screen);
    }
    if (!frameWasOpen)
        device->EndFrame();
    const bool srgbWrite = device->GetSRGBWrite();
    device->SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);
    device->SetInvertProjectionMatrix(false);
    device->PresentFrameRegion(nullptr);
    device->SetSRGBWrite(srgbWrite);
    RestoreDeviceMatrices(saved);
}

bool HasSplashLogosEnded()
{
    return g_Splash.state == kSplashFadingOut || g_Splash.state == kSplashFinished;
}

bool IsSplashScreenFinished()
{
    if (g_Splash.state != kSplashNotStarted)
        UpdateSplashScreen();
    if (g_Splash.state == kSplashNotStarted)
        return !IsSplashScreenEnabled();
    return g_Splash.state == kSplashFinished;
}

void FadeOutSplashScreen()
{
    g_Splash.state = kSplashFadingOut;
    g_Splash.phaseDuration = kFadeOutSeconds;
    g_Splash.phaseStart = Now();
}

void SetSplashScreenPaused(bool pause)
{
    const double now = Now();
    if (pause)
    {
        g_Splash.paused = true;
        g_Splash.pauseTime = now;
        return;
    }
    g_Splash.paused = false;
    g_Splash.phaseStart += now - g_Splash.pauseTime;
}

ColorRGBA GetSplashBackgroundColor()
{
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr ? BackgroundColor(*settings) : ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
}

Texture2D* GetSplashBackgroundTexture(const Rectf& screen)
{
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr ? ChooseBackground(*settings, screen).texture : nullptr;
}

Rectf GetSplashBackgroundUVs(const Rectf& screen)
{
    const SplashScreenSettings* settings = Settings();
    return settings != nullptr ? ChooseBackground(*settings, screen).uvs : Rectf(0.0f, 0.0f, 1.0f, 1.0f);
}

SplashScreenStatus GetSplashScreenStatus()
{
    return SplashScreenStatus{g_Splash.state,     g_Splash.phaseDuration, g_Splash.totalDuration,
                              g_Splash.engineLogoBelow, g_Splash.logoIndex,     g_Splash.currentTexture};
}

void ResetSplashScreen()
{
    g_Splash = SplashRecord();
}

void SetSplashScreenClock(double (*clock)())
{
    g_Clock = clock;
}

void SetSplashEngineLogoLookup(Sprite* (*lookup)())
{
    g_EngineLogoLookup = lookup;
}
