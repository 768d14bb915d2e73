// libFuzzer target of a movie texture's stream: a movie texture plays the Ogg file it stores, and a
// damaged one must fail its load or play what it can, never crash, nor make a decoder or a frame
// for sizes its headers claim past what the device shows. The input is the stream itself; every
// whole Ogg page's checksum is set anew before it is stored, so that a mutation reaches the headers
// and packets instead of being dropped with its page. The movie texture opens it as a loaded one
// does, on a null device answering 16384 as its largest texture (as a software GL driver does),
// and plays up to forty steps of a twentieth of a second.

#include "Runtime/Audio/AudioClasses.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/Audio/Video/Testing/VideoTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"
#include "Tools/MovieWriter/MovieWriter.h"

#include <vector>

namespace
{
constexpr int kMovieFuzzSteps = 40;
constexpr double kMovieFuzzStepSeconds = 0.05;

MovieClock* g_MovieFuzzClock = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ObjectFuzz::StartUp(RegisterAudioClasses, InstallTextureClassHooks);
    GetTypeRegistry()->CallInitializeClassCallbacks();
    SetGfxDevice(new NullGfxDevice());
    GetGraphicsCaps()->maxTextureSize = 16384;
    g_MovieFuzzClock = new MovieClock();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> stream(data, data + size);
    RecomputeOggPageChecksums(stream.data(), stream.size());
    MovieTexture* movie = ObjectFuzz::NewObject<MovieTexture>(g_MovieTextureClassRecord);
    movie->SetMovieData(stream.data(), stream.size());
    movie->AfterLoad(kAfterLoadFromSerializedFile);
    (void)movie->IsReadyToPlay();
    movie->Play();
    for (int step = 0; step < kMovieFuzzSteps && movie->IsPlaying(); ++step)
    {
        g_MovieFuzzClock->Advance(kMovieFuzzStepSeconds);
        movie->UpdateFrame();
    }
    DestroyObjectNow(movie);
    return 0;
}
