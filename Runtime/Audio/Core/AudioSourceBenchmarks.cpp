// The audio source's two per-frame costs beside plain anchors on the kit's buffer output: the 3D
// update of a thousand playing sources, beside a loop that does the same distance, curve, reverb
// and Doppler arithmetic on the same kit channels and makes the same kit calls itself; and the
// frame of 64 playing 3D sources mixed through their dry and wet groups, beside a loop that sums
// each source's samples, panned, into a dry and a wet bus with its two gains.

// goal BM_AudioSource_Update3DThousandSources <= 1.5 x BM_PlainLoopSameWork_Update3DThousandChannels
// goal BM_AudioSource_Mix64SourcesThroughTheirGroups <= 1.5 x BM_PlainLoop_Mix64SourcesIntoDryAndWetBuses

#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioListener.h"
#include "Runtime/Audio/Core/AudioLowPassFilter.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Audio/Core/Testing/AudioBenchSupport.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Tools/SoundBankWriter/SoundBankWriter.h"
#include "Tools/Testing/BenchmarkLoopPlace.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace audio_source_bench
{
// A clip whose sound the benchmark sets.
class SourceBenchClip : public AudioClip
{
public:
    SourceBenchClip(MemoryLabel label, ObjectCreationMode mode) : AudioClip(label, mode) {}
    void SetSound(const SoundHandle& sound) { m_Sound = sound; }
};

// A listener at the origin and `count` sources around it on a spiral, each looping one mono second
// of a sine as 3D sound, all started and given their kit channels.
struct SourceScene
{
    std::vector<GameObject*> objects;
    std::vector<AudioSource*> sources;
    SourceBenchClip* clip = nullptr;

    bool Make(int count)
    {
        // At the output's own rate, as a sound made for it plays: no resampling.
        int rate = 0;
        GetAudioManager()->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        const std::vector<uint8_t> wav = SoundBankWriter::MakeWav(
            SoundBankWriter::EncodePCM(SoundBankWriter::MakeSine(rate, 1, rate, 440.0f, 0.5f), SoundKit::kFormatPCM16),
            SoundKit::kFormatPCM16, 1, rate);
        SoundKit::CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(wav.size());
        SoundHandle sound;
        if (GetSoundManager()->CreateSoundInternal(reinterpret_cast<const char*>(wav.data()),
                                                   SoundKit::kModeOpenMemory | SoundKit::kMode3D, &info, sound, 0,
                                                   nullptr) != SoundKit::kOK)
            return false;
        clip = static_cast<SourceBenchClip*>(ObjectFactory<SourceBenchClip>(kMemBaseObject, kCreateAndRegister));
        Object::AssignInstanceID(clip);
        clip->SetSound(sound);

        GameObject* listenerObject = CreateGameObjectWithComponents("Listener", "Transform", nullptr);
        objects.push_back(listenerObject);
        AddComponentWithoutChecks(*listenerObject, 81);
        for (int i = 0; i < count; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponents("Source", "Transform", nullptr);
            objects.push_back(gameObject);
            const float angle = 0.37f * static_cast<float>(i);
            const float radius = 2.0f + 0.05f * static_cast<float>(i);
            static_cast<Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord))
                ->SetPosition(Vector3f(radius * cosf(angle), 0.5f, radius * sinf(angle)));
            AudioSource* source = static_cast<AudioSource*>(AddComponentWithoutChecks(*gameObject, 82));
            if (source == nullptr)
                return false;
            source->ResetToDefaults();
            source->SetSpatialBlend(1.0f);
            source->SetLoop(true);
            source->SetAudioClip(clip);
            source->SetVelocityUpdateMode(AudioSource::kVelocityDynamic);
            source->Play();
            sources.push_back(source);
        }
        GetAudioManager()->Update();
        GetAudioManager()->Update();
        for (AudioSource* source : sources)
        {
            const SoundChannelInstance* instance = source->GetMainChannel().GetInstance();
            if (instance == nullptr || instance->GetFMODChannel() == nullptr)
                return false;
        }
        return true;
    }
    ~SourceScene()
    {
        for (GameObject* gameObject : objects)
            DestroyObjectWithRules(gameObject, true);
        if (clip != nullptr)
            DestroyObjectNow(clip);
    }
};

// What the anchor keeps of a source: its channel, its group, its settings and last position.
struct PlainSource
{
    SoundKit::Channel* channel;
    SoundKit::ChannelGroup* dryGroup;
    Vector3f position;
    Vector3f lastPosition;
    float blend;
    float spread;
    float pan;
    float reverbMix;
    float dopplerLevel;
    float volume;
    float pitch;
    float baseFrequency;
};

int32_t PlainRoom(float mix)
{
    if (!(mix > 0.0f))
        return -10000;
    if (mix > 1.1f)
        return 1000;
    if (mix > 1.0f)
        return static_cast<int32_t>((mix - 1.0f) * 10000.0f);
    return static_cast<int32_t>(log10f(mix) * 2000.0f);
}

void SkipWithoutScene(benchmark::State& state)
{
    state.SkipWithError("no sound system or the sources got no channels");
}

// What both plain loops hand each channel once its position and distance are known: pan level,
// spread, pan, reverb room, the doppler-shifted frequency, audibility and volume.
inline void PushPlainChannelSettings(PlainSource& source, const Vector3f& velocity, const Vector3f& listenerVelocity,
                                     const Vector3f& offset, float distance)
{
    source.channel->set3DPanLevel(source.blend);
    source.channel->set3DSpread(source.spread * 360.0f);
    source.channel->setPan(source.pan);
    SoundKit::ReverbChannelProperties properties = {};
    source.channel->getReverbProperties(&properties);
    properties.Room = PlainRoom(source.reverbMix);
    source.channel->setReverbProperties(&properties);
    float doppler = 1.0f;
    if (source.dopplerLevel > 0.0f && source.blend > 0.0f)
    {
        const float radial = distance != 0.0f ? Dot(velocity - listenerVelocity, offset) / distance : 0.0f;
        const float factor = (340.0f - source.dopplerLevel * radial) / 340.0f;
        doppler = (1.0f - source.blend) + std::fmax(1e-6f, factor) * source.blend;
    }
    source.channel->setFrequency(source.pitch * doppler * source.baseFrequency);
    source.lastPosition = source.position;
    source.dryGroup->setAudibilityFactor(1.0f);
    source.channel->setVolume(source.volume);
}
} // namespace audio_source_bench

using namespace audio_source_bench;

static void BM_AudioSource_Update3DThousandSources(benchmark::State& state)
{
    SourceScene scene;
    if (!StartAudioBenchmarks() || !scene.Make(1000))
    {
        SkipWithoutScene(state);
        return;
    }
    for (auto _ : state)
    {
        for (AudioSource* source : scene.sources)
            source->UpdateAllChannels3D();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_AudioSource_Update3DThousandSources)->Unit(benchmark::kMicrosecond);

static void BM_PlainLoop_Update3DThousandChannels(benchmark::State& state)
{
    SourceScene scene;
    if (!StartAudioBenchmarks() || !scene.Make(1000))
    {
        SkipWithoutScene(state);
        return;
    }
    std::vector<PlainSource> plain;
    for (AudioSource* source : scene.sources)
    {
        const SoundChannelInstance* instance = source->GetMainChannel().GetInstance();
        plain.push_back({instance->GetFMODChannel(), source->GetDryGroup(), source->GetLastPosition(),
                         source->GetLastPosition(), source->GetSpatialBlend(), source->GetSpread() / 360.0f,
                         source->GetPanStereo(), source->GetReverbZoneMix(), source->GetDopplerLevel(),
                         source->GetVolume(), source->GetPitch(), instance->m_BaseFrequency});
    }
    const Vector3f listenerPosition(0.0f, 0.0f, 0.0f);
    const Vector3f listenerVelocity(0.0f, 0.0f, 0.0f);
    for (auto _ : state)
    {
        for (PlainSource& source : plain)
        {
            const Vector3f velocity = source.position - source.lastPosition;
            const SoundKit::Vector position = {source.position.x, source.position.y, source.position.z};
            const SoundKit::Vector kitVelocity = {velocity.x, velocity.y, velocity.z};
            source.channel->set3DAttributes(&position, &kitVelocity);
            const Vector3f offset = source.position - listenerPosition;
            const float distance = Magnitude(offset);
            PushPlainChannelSettings(source, velocity, listenerVelocity, offset, distance);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_PlainLoop_Update3DThousandChannels)->Unit(benchmark::kMicrosecond);

// The loop above keeps each source's position and its blend, spread and reverb mix as numbers,
// and the listener at the origin; a source's update cannot. This one adds, written plainly, what
// the update must do each frame: the channel asked whether it still plays, the position read from
// the source's transform (a source may move), the velocity scaled by the frame's inverse time, the
// listener's position read from the listener, the game object searched for a low-pass filter, and
// the blend, spread and reverb mix read from their curves at the distance.
float PlainCurveAtDistance(const AnimationCurve& curve, float distance, float maxDistance)
{
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (curve.GetKeyCount() == 1 || !(maxDistance > 0.0f))
        return curve.GetKey(0).value;
    return curve.Evaluate(distance / maxDistance);
}

float PlainClamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

static void BM_PlainLoopSameWork_Update3DThousandChannels(benchmark::State& state)
{
    SourceScene scene;
    if (!StartAudioBenchmarks() || !scene.Make(1000))
    {
        SkipWithoutScene(state);
        return;
    }
    struct PlainMovingSource
    {
        PlainSource plain;
        const GameObject* gameObject;
        const Transform* transform;
        const AnimationCurve* blendCurve;
        const AnimationCurve* spreadCurve;
        const AnimationCurve* reverbCurve;
        float maxDistance;
    };
    std::vector<PlainMovingSource> sources;
    for (AudioSource* source : scene.sources)
    {
        const SoundChannelInstance* instance = source->GetMainChannel().GetInstance();
        const GameObject* gameObject = source->GetGameObject();
        sources.push_back({{instance->GetFMODChannel(), source->GetDryGroup(), source->GetLastPosition(),
                            source->GetLastPosition(), source->GetSpatialBlend(), source->GetSpread() / 360.0f,
                            source->GetPanStereo(), source->GetReverbZoneMix(), source->GetDopplerLevel(),
                            source->GetVolume(), source->GetPitch(), instance->m_BaseFrequency},
                           gameObject,
                           static_cast<const Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord)),
                           &source->GetCurve(AudioSource::kCurveSpatialBlend),
                           &source->GetCurve(AudioSource::kCurveSpread),
                           &source->GetCurve(AudioSource::kCurveReverbZoneMix),
                           source->GetMaxDistance()});
    }
    const AudioListener* listener = static_cast<const AudioListener*>(GetAudioManager()->GetActiveListener());
    const Vector3f listenerVelocity(0.0f, 0.0f, 0.0f);
    int lowPassFilters = 0;
    for (auto _ : state)
    {
        for (PlainMovingSource& moving : sources)
        {
            PlainSource& source = moving.plain;
            bool playing = false;
            if (source.channel->isPlaying(&playing) == SoundKit::kErrInvalidHandle)
                continue;
            source.position = moving.transform->GetPosition();
            const TimeManager* time = GetTimeManager();
            const float frameTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
            const Vector3f velocity = (source.position - source.lastPosition) * (frameTime > 1e-5f ? 1.0f / frameTime : 1.0f);
            const SoundKit::Vector position = {source.position.x, source.position.y, source.position.z};
            const SoundKit::Vector kitVelocity = {velocity.x, velocity.y, velocity.z};
            source.channel->set3DAttributes(&position, &kitVelocity);
            const Vector3f listenerPosition = listener != nullptr ? listener->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
            const Vector3f offset = source.position - listenerPosition;
            const float distance = Magnitude(offset);
            if (moving.gameObject->FindComponentOfType(g_AudioLowPassFilterClassRecord) != nullptr)
                ++lowPassFilters;
            source.blend = PlainClamp01(PlainCurveAtDistance(*moving.blendCurve, distance, moving.maxDistance));
            source.spread = PlainClamp01(PlainCurveAtDistance(*moving.spreadCurve, distance, moving.maxDistance));
            source.reverbMix = PlainCurveAtDistance(*moving.reverbCurve, distance, moving.maxDistance);
            PushPlainChannelSettings(source, velocity, listenerVelocity, offset, distance);
        }
        benchmark::ClobberMemory();
    }
    if (lowPassFilters != 0)
        state.SkipWithError("a source has a low-pass filter the update would have driven");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_PlainLoopSameWork_Update3DThousandChannels)->Unit(benchmark::kMicrosecond);

static void BM_AudioSource_Mix64SourcesThroughTheirGroups(benchmark::State& state)
{
    SourceScene scene;
    if (!StartAudioBenchmarks() || !scene.Make(64))
    {
        SkipWithoutScene(state);
        return;
    }
    SoundKit::System* system = GetAudioManager()->GetFMODSystem();
    for (auto _ : state)
    {
        SoundKit::Testing::ClearBufferOutput(system);
        GetAudioManager()->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 64 * 1024);
}
BENCHMARK(BM_AudioSource_Mix64SourcesThroughTheirGroups)->Unit(benchmark::kMicrosecond);

// The anchor's loop over one source's frames, reading its looped sine from `read` on; placed alike
// in every link: by where a link put it, the anchor ran a frame in 54 or 72 us.
ZANTH_BENCHMARK_LOOP_PLACE static void AddPannedSource(const float* sine, size_t length, size_t read, float left,
                                                       float right, float send, float* dry, float* wet, int frames)
{
    for (int frame = 0; frame < frames; ++frame)
    {
        const float sample = sine[read];
        read = read + 1 == length ? 0 : read + 1;
        dry[2 * frame] += sample * left;
        dry[2 * frame + 1] += sample * right;
        wet[2 * frame] += sample * left * send;
        wet[2 * frame + 1] += sample * right * send;
    }
}

static void BM_PlainLoop_Mix64SourcesIntoDryAndWetBuses(benchmark::State& state)
{
    constexpr int kSources = 64;
    constexpr int kFrames = 1024;
    const std::vector<float> sine = SoundBankWriter::MakeSine(44100, 1, 44100, 440.0f, 0.5f);
    std::vector<float> dry(2 * kFrames), wet(2 * kFrames);
    std::vector<float> gains(3 * kSources);
    for (int s = 0; s < kSources; ++s)
    {
        const float angle = (0.37f * static_cast<float>(s) + 1.0f) * 0.25f;
        gains[3 * s] = 0.5f * cosf(angle);
        gains[3 * s + 1] = 0.5f * sinf(angle);
        gains[3 * s + 2] = 1.0f;
    }
    size_t position = 0;
    for (auto _ : state)
    {
        for (float& sample : dry)
            sample = 0.0f;
        for (float& sample : wet)
            sample = 0.0f;
        for (int s = 0; s < kSources; ++s)
        {
            const float left = gains[3 * s], right = gains[3 * s + 1], send = gains[3 * s + 2];
            const size_t read = (position + static_cast<size_t>(s) * 97) % sine.size();
            AddPannedSource(sine.data(), sine.size(), read, left, right, send, dry.data(), wet.data(), kFrames);
        }
        position = (position + kFrames) % sine.size();
        benchmark::DoNotOptimize(dry.data());
        benchmark::DoNotOptimize(wet.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSources * kFrames);
}
BENCHMARK(BM_PlainLoop_Mix64SourcesIntoDryAndWetBuses)->Unit(benchmark::kMicrosecond);
