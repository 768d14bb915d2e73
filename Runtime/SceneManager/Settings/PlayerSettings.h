#pragma once
// PlayerSettings: the global game manager of slot 0, the first object of "globalgamemanagers", that
// carries the configuration chosen when the game was built: the game's identity, the first window's
// defaults, the allowed orientations and aspect ratios, the splash screen, the colour space, the
// stereo path, the graphics-job switches, the stack-trace level of each log type and the default
// cursor, and the fields of the other target platforms, carried unchanged so that one field list
// reads the data of every platform.
//
// Loaded at start-up and read by many subsystems; written at run time only by the Application
// property (runInBackground) and the graphics device choice (graphicsJobs, graphicsJobMode). Main
// thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class PlayerSettings;

// A stored object reference of a named class: an instance id in memory, (file id, path id) on disk.
template<class Tag>
struct TypedObjectReference
{
    int32_t instanceID = 0;

    static const char* GetTypeName() { return Tag::kTypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
};
struct Texture2DReferenceTag
{
    static constexpr const char* kTypeName = "PPtr<Texture2D>";
};
struct SpriteReferenceTag
{
    static constexpr const char* kTypeName = "PPtr<Sprite>";
};
struct ObjectReferenceTag
{
    static constexpr const char* kTypeName = "PPtr<Object>";
};
// 12 stored bytes: an int file id and a 64-bit path id.
template<class Tag>
struct SerializeTraits<TypedObjectReference<Tag>>
{
    static const char* GetTypeName() { return Tag::kTypeName; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(TypedObjectReference<Tag>& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};
typedef TypedObjectReference<Texture2DReferenceTag> Texture2DReference;
typedef TypedObjectReference<SpriteReferenceTag> SpriteReference;
typedef TypedObjectReference<ObjectReferenceTag> ObjectReference;

// One logo of the splash screen, shown for its duration; new elements are all zero.
struct SplashScreenLogo
{
    SpriteReference logo;
    float duration = 0.0f;

    static const char* GetTypeName() { return "SplashScreenLogo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<>
struct SerializeTraits<SplashScreenLogo>
{
    static const char* GetTypeName() { return SplashScreenLogo::GetTypeName(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12 + 4;

    template<class TransferFunction>
    static void Transfer(SplashScreenLogo& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// What the built game asks of its start-up splash screen. It has no stored node of its own: its
// fields are fields 11 to 27 of the player settings.
class SplashScreenSettings
{
public:
    // An empty logo list, null images, zeroed texture rectangles; the defaults come from Reset.
    explicit SplashScreenSettings(PlayerSettings* owner);

    // Every default but the logo list, which keeps its elements.
    void Reset();
    // The fields in their stored order; a negative background aspect becomes 0.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PlayerSettings* m_Owner;
    bool m_ShowZanthSplashScreen = false;
    bool m_ShowZanthSplashLogo = false;
    // The splash screen tells 0 from the other styles, and animations 1, 2 and the others apart.
    int32_t m_SplashScreenLogoStyle = 0;
    int32_t m_SplashScreenAnimation = 0;
    int32_t m_SplashScreenDrawMode = 0;
    float m_SplashScreenBackgroundAnimationZoom = 0.0f;
    float m_SplashScreenLogoAnimationZoom = 0.0f;
    // Never negative after a transfer.
    float m_SplashScreenBackgroundLandscapeAspect = 0.0f;
    float m_SplashScreenBackgroundPortraitAspect = 0.0f;
    float m_SplashScreenOverlayOpacity = 0.0f;
    Rectf m_SplashScreenBackgroundLandscapeUvs;
    Rectf m_SplashScreenBackgroundPortraitUvs;
    // In display order.
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    Texture2DReference m_SplashScreenBackgroundLandscape;
    Texture2DReference m_SplashScreenBackgroundPortrait;
    ColorRGBA m_SplashScreenBackgroundColor = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    // The image of the VR splash.
    Texture2DReference m_VirtualRealitySplashScreen;
};

// The aspect ratios the screen manager offers resolutions of; stored "4:3", "5:4", "16:10", "16:9",
// "Others".
struct SupportedAspectRatios
{
    bool others = true;
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;

    static const char* GetTypeName() { return "AspectRatios"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Screen orientations of the autorotation flags.
enum ScreenOrientation : int32_t
{
    kOrientationPortrait = 0,
    kOrientationPortraitUpsideDown = 1,
    kOrientationLandscapeRight = 2,
    kOrientationLandscapeLeft = 3,
    // The value of defaultScreenOrientation that means auto-rotation.
    kOrientationAutoRotation = 4,
};

enum : int32_t
{
    kStackTraceTypeCount = 6,
};

class PlayerSettings : public GlobalGameManager
{
public:
    PlayerSettings(MemoryLabel label, ObjectCreationMode mode);
    ~PlayerSettings() override;
    const ClassRecord* GetClassRecord() const override;

    // With mode 1 or 2 and a graphics device, the default cursor; then the six stack-trace types
    // go to the log (they replace what the command line set).
    void AfterLoad(int32_t mode) override;
    // The colour space kept within 0..1; six stack-trace types (surplus dropped, added ones 1).
    void CheckConsistency() override;
    // The defaults of every stored field but the identity, the cloud strings, the aspect-ratio
    // flags and the preloaded assets; the splash record's defaults; six stack-trace types.
    void ResetToDefaults() override;

    // Version 10; see the field list in PlayerSettings.cpp. macFullscreenMode 0 (no longer
    // supported) becomes 1 in memory right after it is transferred, in every kind; every read ends
    // with the consistency check, so that no stack-trace array of another length reaches the log.
    DECLARE_OBJECT_SERIALIZE();
    // The references: defaultCursor, the splash images, m_HolographicTrackingLossScreen and every
    // preloaded asset, in that order.
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The factory and class callbacks of class 129, the colour-space query and the log's player-log
    // query, installed before the core classes register.
    static void InstallClassHooks();
    // Class initialisation: the former names of renamed fields.
    static void RegisterRenamedFields();
    // Once the graphics device exists: the default cursor of the loaded settings.
    static void OnGraphicsReady();

    // defaultCursor with cursorHotspot to the player's cursor; a null reference, a failed load or
    // an object that is no Texture2D gives the system cursor.
    void ApplyDefaultCursor();

    // Queries and rules (orientations 0 portrait, 1 upside down, 2 landscape right, 3 left).
    // Another orientation logs "orientation out of range" and gives false.
    bool GetAutorotation(int32_t orientation) const;
    // Another orientation logs "orientation out of range, ignoring"; then, when all four flags are
    // clear and the default orientation is auto-rotation, portrait comes back on (with an error).
    void SetAutorotation(int32_t orientation, bool allowed);
    // Within 0.05 of 4:3, 5:4, 16:10 or 16:9 (tested in that order) the first match whose flag is
    // set; a zero size, or no match at all, the "Others" flag; a matching ratio that is not allowed
    // gives false.
    bool IsAspectRatioSupported(int32_t width, int32_t height) const;
    int32_t GetColorSpace() const { return m_ActiveColorSpace; }
    void SetColorSpace(int32_t colorSpace) { m_ActiveColorSpace = colorSpace; }
    bool GetMTRendering() const { return m_MTRendering; }
    void SetMTRendering(bool enabled) { m_MTRendering = enabled; }
    // Log types 0 .. 5; others are ignored (the getter answers 0).
    int32_t GetStackTraceType(int32_t logType) const;
    // The log's setting first, then the stored entry.
    void SetStackTraceType(int32_t logType, int32_t stackTraceType);
    bool GetSubmitAnalytics() const { return submitAnalytics; }
    void SetSubmitAnalytics(bool enabled) { submitAnalytics = enabled; }
    // 0 (capture display) is no longer supported: a warning, and 1 is stored.
    void SetMacFullscreenMode(int32_t mode);
    void SetWiiUTVResolution(int32_t resolution) { wiiUTVResolution = resolution; }

    // The stored fields, in declaration order.
    GUID productGUID;
    InlineString cloudProjectId;
    bool cloudEnabled = false;
    InlineString projectName;
    InlineString organizationId;
    InlineString companyName;
    InlineString productName;
    SplashScreenSettings m_SplashScreen;
    Texture2DReference m_HolographicTrackingLossScreen;
    Texture2DReference defaultCursor;
    Vector2f cursorHotspot = Vector2f(0.0f, 0.0f);
    bool AndroidProfiler = false;
    int32_t defaultScreenOrientation = 0;
    int32_t targetDevice = 0;
    bool useOnDemandResources = false;
    int32_t accelerometerFrequency = 0;
    int32_t defaultScreenWidth = 0;
    int32_t defaultScreenHeight = 0;
    int32_t defaultScreenWidthWeb = 0;
    int32_t defaultScreenHeightWeb = 0;
    // 1 always, 2 with the "show-screen-selector" switch, else never.
    int32_t displayResolutionDialog = 0;
    SupportedAspectRatios m_SupportedAspectRatios;
    // 0, 1 (single pass) or 2.
    int32_t m_StereoRenderingPath = 0;
    // 0 gamma, 1 linear.
    int32_t m_ActiveColorSpace = 0;
    bool m_MTRendering = false;
    bool m_MobileMTRendering = false;
    // One per log type 0 .. 5: 0 none, 1 script only, 2 full.
    dynamic_array<int32_t> m_StackTraceTypes;
    int32_t androidShowActivityIndicatorOnLoading = 0;
    int32_t iosShowActivityIndicatorOnLoading = 0;
    int32_t tizenShowActivityIndicatorOnLoading = 0;
    int32_t iosAppInBackgroundBehavior = 0;
    bool iosAllowHTTPDownload = false;
    bool allowedAutorotateToPortrait = false;
    bool allowedAutorotateToPortraitUpsideDown = false;
    bool allowedAutorotateToLandscapeRight = false;
    bool allowedAutorotateToLandscapeLeft = false;
    bool useOSAutorotation = false;
    bool use32BitDisplayBuffer = false;
    bool uiUse16BitDepthBuffer = false;
    bool disableDepthAndStencilBuffers = false;
    bool ignoreAlphaClear = false;
    bool defaultIsFullScreen = false;
    bool defaultIsNativeResolution = false;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool muteOtherAudioSources = false;
    // Stored as "Prepare IOS For Recording".
    bool prepareIOSForRecording = false;
    bool submitAnalytics = false;
    bool usePlayerLog = false;
    bool bakeCollisionMeshes = false;
    bool reservedFlag = false;
    bool visibleInBackground = false;
    bool allowFullscreenSwitch = false;
    // 1 fullscreen window, 2 the default; 0 (capture display) is read as 1.
    int32_t macFullscreenMode = 0;
    int32_t d3d9FullscreenMode = 0;
    int32_t d3d11FullscreenMode = 0;
    bool forceSingleInstance = false;
    bool resizableWindow = false;
    bool gpuSkinning = false;
    bool graphicsJobs = false;
    // 0 native, 1 legacy.
    int32_t graphicsJobMode = 0;
    bool xboxPIXTextureCapture = false;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    uint32_t xboxSpeechDB = 0;
    bool xboxEnableFitness = false;
    bool xboxEnableHeadOrientation = false;
    bool xboxEnableGuest = false;
    bool xboxEnablePIXSampling = false;
    bool n3dsDisableStereoscopicView = false;
    bool n3dsEnableSharedListOpt = false;
    bool n3dsEnableVSync = false;
    int32_t xboxOneResolution = 0;
    int32_t xboxOneMonoLoggingLevel = 0;
    int32_t xboxOneLoggingLevel = 0;
    int32_t videoMemoryForVertexBuffers = 0;
    int32_t psp2PowerMode = 0;
    bool psp2AcquireBGM = false;
    int32_t wiiUTVResolution = 0;
    int32_t wiiUGamePadMSAA = 0;
    bool wiiUSupportsNunchuk = false;
    bool wiiUSupportsClassicController = false;
    bool wiiUSupportsBalanceBoard = false;
    bool wiiUSupportsMotionPlus = false;
    bool wiiUSupportsProController = false;
    bool wiiUAllowScreenCapture = false;
    int32_t wiiUControllerCount = 0;
    // Not stored: empty, and nothing in the player sets them.
    InlineString absoluteURL;
    InlineString srcValue;
    InlineString bundleIdentifier;
    InlineString bundleVersion;
    dynamic_array<ObjectReference> preloadedAssets;
    int32_t metroInputSource = 0;
    bool m_HolographicPauseOnTrackingLoss = false;
    bool xboxOneDisableKinectGpuReservation = false;
    bool protectGraphicsMemory = false;

private:
    void RepairStackTraceTypes();
};

// The manager of slot 0; GetPlayerSettingsPtr for callers that may run before it is loaded.
PlayerSettings& GetPlayerSettings();
PlayerSettings* GetPlayerSettingsPtr();

// Every text the player settings log.
extern const char* const kOrientationOutOfRangeMessage;
extern const char* const kOrientationOutOfRangeIgnoringMessage;
extern const char* const kAllOrientationsDisabledMessage;
extern const char* const kMacCaptureDisplayDeprecatedMessage;
