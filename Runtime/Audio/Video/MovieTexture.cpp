#include "Runtime/Audio/Video/MovieTexture.h"

#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Web/WWW.h"

constinit ClassRecord g_MovieTextureClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                   kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace movie_texture
{
constexpr int kClampWrapMode = 1;
// The single-precision 1.1.
constexpr double kReadyMargin = 1.100000023841858;

// The stored "PPtr<AudioClip>" (a file id and a path id) held as the clip's instance id.
struct MovieClipReference
{
    int32_t instanceID;
};

AudioClip* DereferenceClip(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(g_AudioClipClassRecord))
        return nullptr;
    return static_cast<AudioClip*>(object);
}
} // namespace movie_texture

template<>
struct SerializeTraits<movie_texture::MovieClipReference>
{
    static const char* GetTypeName() { return "PPtr<AudioClip>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(movie_texture::MovieClipReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

using namespace movie_texture;

MovieTexture::MovieTexture(MemoryLabel label, ObjectCreationMode mode)
    : BaseVideoTexture(label, mode), m_MovieData(label), m_AudioClip(0), m_DownloadStream(nullptr)
{
    m_TextureSettings.m_WrapMode = kClampWrapMode;
    m_MoviePlayback.SetTexture(this);
}

MovieTexture::~MovieTexture()
{
    ReleaseDownload();
}

const ClassRecord* MovieTexture::GetClassRecord() const
{
    return &g_MovieTextureClassRecord;
}

void MovieTexture::PrepareForDestruction()
{
    m_MoviePlayback.Unload();
    BaseVideoTexture::PrepareForDestruction();
}

void MovieTexture::AfterLoad(int32_t mode)
{
    BaseVideoTexture::AfterLoad(mode);
    if (AudioClip* clip = DereferenceClip(m_AudioClip))
        m_MoviePlayback.SetAudioClip(clip);
    OpenMovie();
}

void MovieTexture::UnloadFromGfxDevice(bool forceUnloadAll)
{
    (void)forceUnloadAll;
    if (!HasActiveStream())
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->DeleteTexture(m_TexID);
}

void MovieTexture::UploadToGfxDevice()
{
    if (!HasActiveStream())
        return;
    const int width = m_MoviePlayback.GetMovieWidth();
    const int height = m_MoviePlayback.GetMovieHeight();
    if (GetFrameBuffer() != nullptr && GetDataHeight() == height && GetDataWidth() == width)
        RefreshDeviceTexture();
    else
    {
        ReleaseFrameBuffer();
        AllocateFrameBuffer(width, height);
    }
    UploadFrame();
}

void MovieTexture::UpdateFrame()
{
    if (HasActiveStream() && m_MoviePlayback.Update())
        UploadFrame();
}

void MovieTexture::Play()
{
    if (!HasActiveStream())
    {
        OpenMovie();
        if (!HasActiveStream())
            return;
    }
    m_MoviePlayback.Play();
    m_IsPlaying = true;
}

void MovieTexture::Pause()
{
    if (!HasActiveStream())
        return;
    m_MoviePlayback.Pause();
    m_IsPlaying = false;
}

void MovieTexture::Stop()
{
    if (!HasActiveStream())
        return;
    m_MoviePlayback.Stop();
    m_IsPlaying = false;
}

bool MovieTexture::IsPlaying() const
{
    return HasActiveStream() && m_MoviePlayback.IsPlaying();
}

void MovieTexture::OpenMovie()
{
    if (m_DownloadStream != nullptr)
        m_MoviePlayback.LoadMovieData(m_DownloadStream);
    else
    {
        // The stored count was checked against the file when it was read: the array holds exactly it.
        const size_t size = m_MovieData.size();
        m_MoviePlayback.LoadMovieData(m_MovieData.data() != nullptr ? m_MovieData.data() : reinterpret_cast<const uint8_t*>(""),
                                      size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size));
    }
    if (HasActiveStream() && m_MoviePlayback.HasVideo())
    {
        // A reopened movie may change size: the old frame goes first, with its own width.
        ReleaseFrameBuffer();
        AllocateFrameBuffer(m_MoviePlayback.GetMovieWidth(), m_MoviePlayback.GetMovieHeight());
    }
}

bool MovieTexture::IsReadyToPlay()
{
    if (!HasActiveStream())
    {
        OpenMovie();
        if (!HasActiveStream())
            return false;
    }
    if (m_DownloadStream == nullptr)
        return true;
    double estimate = m_MoviePlayback.m_Duration;
    if (!(m_MoviePlayback.m_Duration > 0.0f))
    {
        m_DownloadStream->LockData();
        const float received = static_cast<float>(m_DownloadStream->GetSizeSoFar());
        const float progress = m_DownloadStream->GetProgress();
        m_DownloadStream->UnlockData();
        const float total = received / progress;
        // Before any progress the total is infinite or not a number: the estimate is the most
        // negative integer, on purpose and without an undefined conversion, so the answer is false.
        const int32_t totalBytes = (total >= -2147483648.0f && total < 2147483648.0f) ? static_cast<int32_t>(total)
                                                                                         : INT32_MIN;
        estimate = static_cast<double>(totalBytes) / (static_cast<double>(m_MoviePlayback.GetMovieBitrate()) * 0.125);
        m_MoviePlayback.m_Duration = static_cast<float>(estimate);
    }
    return estimate * kReadyMargin > m_DownloadStream->GetSecondsRemaining();
}

void MovieTexture::Rewind()
{
    if (HasActiveStream())
        m_MoviePlayback.Rewind();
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
    m_MoviePlayback.SetAudioClip(clip);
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
    if (clip == nullptr)
    {
        m_AudioClip = 0;
        return;
    }
    m_AudioClip = clip->GetInstanceID();
    m_MoviePlayback.SetAudioClip(clip);
}

void MovieTexture::SetMovieData(const uint8_t* bytes, size_t count)
{
    m_MovieData.assign(bytes, bytes + count);
}

template<class TransferFunction>
void MovieTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    bool loop = m_MoviePlayback.GetLoop();
    transfer.Transfer(loop, "m_Loop");
    transfer.Align();
    m_MoviePlayback.SetLoop(loop);
    MovieClipReference clip = {m_AudioClip};
    transfer.Transfer(clip, "m_AudioClip", 0x10);
    m_AudioClip = clip.instanceID;
    transfer.Transfer(m_MovieData, "m_MovieData", 1);
    transfer.Align();
    transfer.Transfer(m_ColorSpace, "m_ColorSpace", 1);
}

IMPLEMENT_OBJECT_SERIALIZE(MovieTexture);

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
