#include "Runtime/SceneManager/Settings/PlayerSettings.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

namespace
{
// The background colour of the splash screen, 34, 44 and 54 of 255.
constexpr ColorRGBA kDefaultSplashBackgroundColor(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
constexpr Rectf kWholeTexture(0.0f, 0.0f, 1.0f, 1.0f);
}

template<class TransferFunction>
void SplashScreenLogo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(logo, "logo");
    transfer.Transfer(duration, "duration");
    transfer.Align();
}

SplashScreenSettings::SplashScreenSettings(PlayerSettings* owner)
    : m_Owner(owner), m_SplashScreenBackgroundLandscapeUvs(0.0f, 0.0f, 0.0f, 0.0f),
      m_SplashScreenBackgroundPortraitUvs(0.0f, 0.0f, 0.0f, 0.0f), m_SplashScreenLogos(kMemDynamicArray)
{
}

void SplashScreenSettings::Reset()
{
    m_ShowZanthSplashScreen = true;
    m_ShowZanthSplashLogo = true;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenAnimation = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = kWholeTexture;
    m_SplashScreenBackgroundPortraitUvs = kWholeTexture;
    m_SplashScreenBackgroundLandscape = Texture2DReference();
    m_SplashScreenBackgroundPortrait = Texture2DReference();
    m_SplashScreenBackgroundColor = kDefaultSplashBackgroundColor;
    m_VirtualRealitySplashScreen = Texture2DReference();
}

template<class TransferFunction>
void SplashScreenSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor");
    transfer.Transfer(m_ShowZanthSplashScreen, "m_ShowZanthSplashScreen");
    transfer.Transfer(m_ShowZanthSplashLogo, "m_ShowZanthSplashLogo");
    transfer.Align();
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity");
    transfer.Transfer(m_SplashScreenAnimation, "m_SplashScreenAnimation");
    transfer.Transfer(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle");
    transfer.Transfer(m_SplashScreenDrawMode, "m_SplashScreenDrawMode");
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom");
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect");
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect");
    transfer.Transfer(m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs");
    transfer.Transfer(m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs");
    transfer.Transfer(m_SplashScreenLogos, "m_SplashScreenLogos");

    // The splash screen divides by the aspects; a negative one from the data stands for none.
    if (m_SplashScreenBackgroundLandscapeAspect < 0.0f)
        m_SplashScreenBackgroundLandscapeAspect = 0.0f;
    if (m_SplashScreenBackgroundPortraitAspect < 0.0f)
        m_SplashScreenBackgroundPortraitAspect = 0.0f;

    transfer.Transfer(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape");
    transfer.Transfer(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait");
    transfer.Transfer(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
}

ZANTH_INSTANTIATE_TRANSFER(SplashScreenLogo);
template void SplashScreenLogo::Transfer<PPtrRemapper>(PPtrRemapper&);
ZANTH_INSTANTIATE_TRANSFER(SplashScreenSettings);
template void SplashScreenSettings::Transfer<PPtrRemapper>(PPtrRemapper&);
