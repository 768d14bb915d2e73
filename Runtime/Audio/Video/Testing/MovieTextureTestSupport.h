#pragma once
// What the movie texture tests share: downloads a test scripts (one whose bytes are all there, one
// whose bytes arrive as the test hands them over), movie textures made for a test, and the clip a
// movie texture refers to.

#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/Web/Testing/ScriptedWWW.h"

// A download the test finishes by setting `done`; its bytes are all there from the start.
class IdleDownload : public ScriptedWWW
{
public:
    IdleDownload() : ScriptedWWW("http://host/movie.ogv") { done = false; }
};

// The test's own reference keeps the download alive past the movie.
inline IdleDownload* NewDownload()
{
    return ZANTH_NEW(IdleDownload, kMemWebRequest)();
}

// A download whose bytes arrive as the test hands them over.
class ArrivingDownload : public ScriptedWWW
{
public:
    ArrivingDownload() : ScriptedWWW("http://host/movie.ogv") { done = false; }
    uint32_t GetSizeSoFar() override { return received; }
    bool IsTransferDone() override { return received == data.size(); }
    void Receive(uint32_t count)
    {
        received = count < data.size() ? count : static_cast<uint32_t>(data.size());
        done = received == data.size();
        progress = static_cast<float>(received) / static_cast<float>(data.size());
    }
    uint32_t received = 0;
};

// A movie texture of the registry, with a run-time id; DestroyObjectNow ends it.
inline MovieTexture* NewMovie()
{
    MovieTexture* movie = static_cast<MovieTexture*>(ObjectFactory<MovieTexture>(kMemBaseObject, kCreateAndRegister));
    Object::AssignInstanceID(movie);
    return movie;
}

// The clip the movie texture refers to, or null.
inline AudioClip* ClipOf(const MovieTexture& movie)
{
    Object* clip = Object::FindByInstanceID(movie.GetAudioClipInstanceID());
    return clip != nullptr && clip->IsDerivedFrom(g_AudioClipClassRecord) ? static_cast<AudioClip*>(clip) : nullptr;
}
