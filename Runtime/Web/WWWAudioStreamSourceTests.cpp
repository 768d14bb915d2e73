// The audio stream of a clip made from a download, over a download whose state the test sets: what
// each read reaches (never the waiting data read), the size estimate from the progress, and the
// reference the source holds until it goes.

#include "Runtime/Web/WWWAudioStreamSource.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Web/Testing/ScriptedWWW.h"
#include "Runtime/Web/WWW.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
class StreamedDownload : public ScriptedWWW
{
public:
    explicit StreamedDownload(bool* destroyed = nullptr, Object** attachedAtDestruction = nullptr)
        : ScriptedWWW("http://host/song.ogg"), m_Destroyed(destroyed), m_AttachedAtDestruction(attachedAtDestruction)
    {
        done = false;
        progress = 0.0f;
    }
    ~StreamedDownload() override
    {
        if (m_Destroyed != nullptr)
            *m_Destroyed = true;
        if (m_AttachedAtDestruction != nullptr)
            *m_AttachedAtDestruction = GetAttachedObject();
    }

    const uint8_t* WaitAndGetData() override
    {
        calls += "wait-data ";
        return bytes.data();
    }
    uint32_t WaitAndGetSize() override
    {
        calls += "wait-size ";
        return size;
    }
    uint32_t GetSizeSoFar() override { return size; }
    const uint8_t* GetDataSoFar() override
    {
        calls += "data-so-far ";
        return bytes.data();
    }
    void LockData() override { calls += "lock "; }
    void UnlockData() override { calls += "unlock "; }

    std::vector<uint8_t> bytes;
    uint32_t size = 0;
    std::string calls;

private:
    bool* m_Destroyed;
    Object** m_AttachedAtDestruction;
};

StreamedDownload* NewStreamedDownload(bool* destroyed = nullptr, Object** attachedAtDestruction = nullptr)
{
    return ZANTH_NEW(StreamedDownload, kMemWebRequest)(destroyed, attachedAtDestruction);
}

// Any address serves: the download only names its clip, never uses it.
AudioClip* SomeClip()
{
    static int clip;
    return reinterpret_cast<AudioClip*>(&clip);
}

// The object a download names as made from it; the same stand-in address.
Object* SomeObject()
{
    return reinterpret_cast<Object*>(SomeClip());
}

TEST(WWWAudioStreamSource, ReadsReachTheDownloadWithoutWaitingForIt)
{
    StreamedDownload* download = NewStreamedDownload();
    download->bytes = {1, 2, 3, 4, 5};
    download->size = 3;
    AudioStreamSource* source = WWWAudioStreamSource::Create(*download);

    EXPECT_FALSE(source->IsDone());
    download->done = true;
    EXPECT_TRUE(source->IsDone());

    source->LockData();
    EXPECT_EQ(download->bytes.data(), source->GetData());
    EXPECT_EQ(3u, source->GetSize());
    source->UnlockData();
    EXPECT_EQ("lock data-so-far unlock ", download->calls);

    ZANTH_DELETE(source, kMemAudio);
    download->Release();
}

TEST(WWWAudioStreamSource, TheEstimatedTotalSizeScalesTheBytesSoFarByTheProgress)
{
    struct Row
    {
        uint32_t bytes;
        float progress;
        uint32_t expected;
    };
    const Row rows[] = {
        {1000, 0.5f, 2000},
        {1000, 1.0f, 1000},
        {1000, 0.25f, 4000},
        // 1000 / 0.3 = 3333.33..., truncated; 3 / 0.7 = 4.28..., truncated.
        {1000, 0.3f, 3333},
        {3, 0.7f, 4},
        {0, 0.5f, 0},
        // No progress yet, or none that is a number: the size is unknown.
        {1000, 0.0f, 0},
        {0, 0.0f, 0},
        {1000, -0.5f, 0},
        {1000, std::nanf(""), 0},
        // Estimates that do not fit 32 bits tell nothing either.
        {1000, 1e-9f, 0},
        {4000000000u, 0.5f, 0},
        {2000000000u, 0.5f, 4000000000u},
        // 2^32 itself is past the limit; the float just below it fits.
        {2147483648u, 0.5f, 0},
        {2147483520u, 0.5f, 4294967040u},
    };
    StreamedDownload* download = NewStreamedDownload();
    AudioStreamSource* source = WWWAudioStreamSource::Create(*download);
    for (const Row& row : rows)
    {
        download->size = row.bytes;
        download->progress = row.progress;
        EXPECT_EQ(row.expected, source->GetEstimatedTotalSize()) << row.bytes << " at " << row.progress;
    }
    // The estimate reads no data.
    EXPECT_EQ("", download->calls);
    ZANTH_DELETE(source, kMemAudio);
    download->Release();
}

TEST(WWWAudioStreamSource, TheSourceHoldsTheDownloadAndMakesItForgetItsClipWhenItGoes)
{
    // The script still holds the download: the source's going leaves it with the script's reference.
    bool destroyed = false;
    StreamedDownload* held = NewStreamedDownload(&destroyed);
    AudioStreamSource* source = WWWAudioStreamSource::Create(*held);
    EXPECT_EQ(2, held->GetReferenceCount());
    held->SetAttachedObject(SomeObject());
    ZANTH_DELETE(source, kMemAudio);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(1, held->GetReferenceCount());
    EXPECT_EQ(nullptr, held->GetAttachedObject());
    held->Release();
    EXPECT_TRUE(destroyed);

    // Nothing else references the download: the source's going destroys it, after the download
    // forgot the clip.
    destroyed = false;
    Object* attachedAtDestruction = SomeObject();
    StreamedDownload* alone = NewStreamedDownload(&destroyed, &attachedAtDestruction);
    source = WWWAudioStreamSource::Create(*alone);
    alone->SetAttachedObject(SomeObject());
    alone->Release();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(1, alone->GetReferenceCount());
    ZANTH_DELETE(source, kMemAudio);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(nullptr, attachedAtDestruction);
}
// An audio module that makes a clip from a stream when told to, keeping the source it took.
class StreamingAudio : public AudioInterface
{
public:
    void SetApplicationPause(bool) override {}
    void StopVideoTextures() override {}
    AudioClip* CreateAudioClipFromStream(AudioStreamSource& source, const char* url, bool threeD, bool stream,
                                         int audioType) override
    {
        asked = std::string(url) + (threeD ? " 3d" : " 2d") + (stream ? " stream " : " whole ") + std::to_string(audioType);
        if (!makesClips)
            return nullptr;
        kept = &source;
        return SomeClip();
    }

    bool makesClips = true;
    std::string asked;
    AudioStreamSource* kept = nullptr;
};

// The clip takes the source; without a clip (no module, or one that makes none) the source goes at
// once, and with it the reference it held on the download.
TEST(AudioClipFromDownload, TheModulesClipKeepsTheSourceAndNoClipDestroysIt)
{
    AudioInterface* previous = GetAudioInterface();
    StreamingAudio audio;
    bool destroyed = false;
    StreamedDownload* download = NewStreamedDownload(&destroyed);
    struct Case
    {
        const char* label;
        AudioInterface* module;
        bool makesClips;
        bool clip;
    };
    const Case cases[] = {
        {"a clip", &audio, true, true},
        {"a module that makes none", &audio, false, false},
        {"no audio module", nullptr, true, false},
    };
    for (const Case& c : cases)
    {
        SetAudioInterface(c.module);
        audio.makesClips = c.makesClips;
        audio.kept = nullptr;
        AudioStreamSource* source = WWWAudioStreamSource::Create(*download);
        EXPECT_EQ(2, download->GetReferenceCount()) << c.label;
        AudioClip* clip = CreateAudioClipFromDownload(source, "http://host/song.ogg", true, false, 14);
        EXPECT_EQ(c.clip ? SomeClip() : nullptr, clip) << c.label;
        EXPECT_EQ(c.clip ? 2 : 1, download->GetReferenceCount()) << c.label;
        if (c.clip)
        {
            EXPECT_EQ(source, audio.kept);
            ZANTH_DELETE(audio.kept, kMemAudio);
        }
    }
    EXPECT_EQ("http://host/song.ogg 3d whole 14", audio.asked);
    EXPECT_EQ(nullptr, CreateAudioClipFromDownload(nullptr, "http://host/none.ogg", false, true, 0));
    SetAudioInterface(previous);
    EXPECT_FALSE(destroyed);
    download->Release();
    EXPECT_TRUE(destroyed);
}
} // namespace
