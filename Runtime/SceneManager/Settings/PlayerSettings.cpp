#include "Runtime/SceneManager/Settings/PlayerSettings.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Screen/Cursor.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <type_traits>

namespace
{
const char* const kPlayerSettingsTypeName = "PlayerSettings";

// The former names of renamed fields: {current name, former name}.
const char* const kRenamedFields[][2] = {
    {"defaultScreenWidthWeb", "defaultWebScreenWidth"},
    {"defaultScreenHeightWeb", "defaultWebScreenHeight"},
    {"bundleIdentifier", "iPhoneBundleIdentifier"},
    {"bundleVersion", "iPhoneBundleVersion"},
    {"submitAnalytics", "enableHWStatistics"},
    {"m_StereoRenderingPath", "singlePassStereoRendering"},
    {"muteOtherAudioSources", "Override IPod Music"},
};

const char* const kDefaultBundleIdentifier = "com.Company.ProductName";
const char* const kDefaultBundleVersion = "1.0";

// macFullscreenMode 0, capture display, is no longer supported.
constexpr int32_t kMacFullscreenCaptureDisplay = 0;
constexpr int32_t kMacFullscreenWindow = 1;
constexpr int32_t kDefaultStackTraceType = 1;

int ActiveColorSpaceOfPlayerSettings()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetColorSpace() : -1;
}

PlayerLogSetting PlayerLogSettingOfPlayerSettings()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return kPlayerLogSettingsNotLoaded;
    return settings->usePlayerLog ? kPlayerLogEnabled : kPlayerLogDisabled;
}
}

PlayerSettings::PlayerSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), cloudProjectId(kMemString), projectName(kMemString),
      organizationId(kMemString), companyName(kMemString), productName(kMemString), m_SplashScreen(this),
      m_StackTraceTypes(kMemDynamicArray), absoluteURL(kMemString), srcValue(kMemString),
      bundleIdentifier(kMemString), bundleVersion(kMemString), preloadedAssets(kMemDynamicArray)
{
}

PlayerSettings::~PlayerSettings()
{
}

const ClassRecord* PlayerSettings::GetClassRecord() const
{
    return &g_PlayerSettingsClassRecord;
}

void PlayerSettings::InstallClassHooks()
{
    InstallCoreClassHooks(g_PlayerSettingsClassRecord,
                          CoreClassHooks{&ObjectFactory<PlayerSettings>, &PlayerSettings::RegisterRenamedFields,
                                         &PlayerSettings::OnGraphicsReady, nullptr});
    SetActiveColorSpaceQuery(&ActiveColorSpaceOfPlayerSettings);
    SetPlayerLogSettingQuery(&PlayerLogSettingOfPlayerSettings);
}

void PlayerSettings::RegisterRenamedFields()
{
    for (const auto& renamed : kRenamedFields)
        RegisterRenamedField(kPlayerSettingsTypeName, renamed[1], renamed[0]);
}

void PlayerSettings::OnGraphicsReady()
{
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->ApplyDefaultCursor();
}

void PlayerSettings::ApplyDefaultCursor()
{
    Object* texture = nullptr;
    if (defaultCursor.instanceID != 0)
    {
        texture = Object::FindByInstanceID(defaultCursor.instanceID);
        if (texture != nullptr && !texture->IsDerivedFrom(g_Texture2DClassRecord))
            texture = nullptr;
    }
    SetDefaultCursor(texture, cursorHotspot);
}

void PlayerSettings::AfterLoad(int32_t mode)
{
    if ((mode == 1 || mode == 2) && IsGfxDeviceCreated())
        ApplyDefaultCursor();
    // An object that was never read or reset has no six entries yet.
    RepairStackTraceTypes();
    for (int32_t logType = 0; logType < kStackTraceTypeCount; ++logType)
        SetStackTraceLogType(logType, m_StackTraceTypes[logType]);
}

void PlayerSettings::CheckConsistency()
{
    if (m_ActiveColorSpace < 0)
        m_ActiveColorSpace = 0;
    else if (m_ActiveColorSpace > 1)
        m_ActiveColorSpace = 1;
    RepairStackTraceTypes();
}

void PlayerSettings::RepairStackTraceTypes()
{
    if (m_StackTraceTypes.size() != static_cast<size_t>(kStackTraceTypeCount))
        m_StackTraceTypes.resize(kStackTraceTypeCount, kDefaultStackTraceType);
}

void PlayerSettings::ResetToDefaults()
{
    AndroidProfiler = false;
    defaultScreenOrientation = kOrientationAutoRotation;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultCursor = Texture2DReference();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_SplashScreen.Reset();
    m_HolographicTrackingLossScreen = Texture2DReference();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    m_MobileMTRendering = false;
    m_StackTraceTypes.resize(kStackTraceTypeCount, kDefaultStackTraceType);
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    tizenShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    reservedFlag = false;
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = false;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    uiUse16BitDepthBuffer = false;
    ignoreAlphaClear = false;
    xboxOneResolution = 0;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    bundleIdentifier = kDefaultBundleIdentifier;
    bundleVersion = kDefaultBundleVersion;
    metroInputSource = 0;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    protectGraphicsMemory = false;
    cloudEnabled = false;
}

template<class TransferFunction>
void SupportedAspectRatios::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(ratio4x3, "4:3");
    transfer.Transfer(ratio5x4, "5:4");
    transfer.Transfer(ratio16x10, "16:10");
    transfer.Transfer(ratio16x9, "16:9");
    transfer.Transfer(others, "Others");
    transfer.Align();
}

template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    // The base stores nothing; its routine exists for the stored kinds only.
    if constexpr (!std::is_same<TransferFunction, PPtrRemapper>::value)
        GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(10);
    transfer.Transfer(productGUID, "productGUID");
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.Transfer(defaultCursor, "defaultCursor");
    transfer.Transfer(cursorHotspot, "cursorHotspot");
    m_SplashScreen.Transfer(transfer);
    transfer.Transfer(m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_StereoRenderingPath, "m_StereoRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    transfer.Align();
    transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(tizenShowActivityIndicatorOnLoading, "tizenShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    transfer.Transfer(muteOtherAudioSources, "muteOtherAudioSources");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(reservedFlag, "reservedFlag");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(graphicsJobs, "graphicsJobs");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(graphicsJobMode, "graphicsJobMode");
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    // The writer has written the value as it stood; from here on memory holds a supported mode.
    if (macFullscreenMode == kMacFullscreenCaptureDisplay)
        macFullscreenMode = kMacFullscreenWindow;
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    transfer.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Transfer(uiUse16BitDepthBuffer, "uiUse16BitDepthBuffer");
    transfer.Transfer(ignoreAlphaClear, "ignoreAlphaClear");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Transfer(xboxOneMonoLoggingLevel, "xboxOneMonoLoggingLevel");
    transfer.Transfer(xboxOneLoggingLevel, "xboxOneLoggingLevel");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(wiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    transfer.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(wiiUControllerCount, "wiiUControllerCount");
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleIdentifier, "bundleIdentifier");
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroInputSource, "metroInputSource");
    transfer.Transfer(m_HolographicPauseOnTrackingLoss, "m_HolographicPauseOnTrackingLoss");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Align();
    transfer.Transfer(protectGraphicsMemory, "protectGraphicsMemory");
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Transfer(projectName, "projectName");
    transfer.Transfer(organizationId, "organizationId");
    transfer.Transfer(cloudEnabled, "cloudEnabled");

    // The log reads six stack-trace types when the object wakes: outside data never gets there
    // with another count, whichever kind read it.
    if constexpr (TransferFunction::kIsReading)
        CheckConsistency();
}

IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings);
template void PlayerSettings::Transfer<PPtrRemapper>(PPtrRemapper&);

void PlayerSettings::SerializeRemap(PPtrRemapper& transfer)
{
    Transfer(transfer);
}

PlayerSettings& GetPlayerSettings()
{
    return *static_cast<PlayerSettings*>(GetGlobalManager(kPlayerSettingsSlot));
}

PlayerSettings* GetPlayerSettingsPtr()
{
    // An object of another class in the slot is no PlayerSettings.
    Object* manager = GetGlobalManagerOrNull(kPlayerSettingsSlot);
    return manager != nullptr && manager->IsDerivedFrom(g_PlayerSettingsClassRecord) ? static_cast<PlayerSettings*>(manager) : nullptr;
}
