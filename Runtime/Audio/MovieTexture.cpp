#include "Runtime/Audio/MovieTexture.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Web/WWW.h"

constinit ClassRecord g_MovieTextureClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                   kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace
{
constexpr int kClampWrapMode = 1;
} // namespace

MovieTexture::MovieTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode), m_AudioClip(0), m_DownloadStream(nullptr)
{
    m_TextureSettings.m_WrapMode = kClampWrapMode;
}

MovieTexture::~MovieTexture()
{
    ReleaseDownload();
}

const ClassRecord* MovieTexture::GetClassRecord() const
{
    return &g_MovieTextureClassRecord;
}

int MovieTexture::GetDimension() const
{
    return kTexDim2D;
}

bool MovieTexture::ExtractImage(const ImageView& destination, int blitMode, bool pickMipForSize, int imageIndex) const
{
    (void)destination, (void)blitMode, (void)pickMipForSize, (void)imageIndex;
    return false;
}

void MovieTexture::AttachDownload(WWW* download)
{
    // A movie holds at most one download: attaching again must not lose the earlier reference.
    ReleaseDownload();
    m_DownloadStream = download;
    if (download == nullptr)
    {
        m_AudioClip = 0;
        return;
    }
    download->Retain();
    AudioClip* clip = static_cast<AudioClip*>(ObjectFactory<AudioClip>(kMemBaseObject, kCreateAndRegister));
    if (clip == nullptr)
    {
        m_AudioClip = 0;
        return;
    }
    Object::AssignInstanceID(clip);
    m_AudioClip = clip->GetInstanceID();
    clip->ResetToDefaults();
}

void MovieTexture::ReleaseDownload()
{
    if (m_DownloadStream == nullptr)
        return;
    WWW* download = m_DownloadStream;
    m_DownloadStream = nullptr;
    download->Release();
}

void MovieTexture::SetAudioClip(AudioClip* clip)
{
    m_AudioClip = clip != nullptr ? clip->GetInstanceID() : 0;
}

MovieTexture* NewMovieTextureFromDownload(WWW& download)
{
    MovieTexture* movie = static_cast<MovieTexture*>(ObjectFactory<MovieTexture>(kMemBaseObject, kCreateAndRegister));
    if (movie == nullptr)
        return nullptr;
    Object::AssignInstanceID(movie);
    movie->ResetToDefaults();
    movie->AttachDownload(&download);
    movie->AfterLoad(kAfterLoadCreatedByCode);
    return movie;
}
