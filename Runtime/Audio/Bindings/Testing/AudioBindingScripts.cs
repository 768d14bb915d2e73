using System;
using System.Globalization;
using ZanthEngine;

namespace ZanthTests
{
    // What scripts see of the audio classes; each call answers a line of text, an exception as its
    // class and message ("empty" for none).
    public static class AudioBindingCalls
    {
        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string Fail(Exception e)
        {
            return e.GetType().Name + ":" + (e.Message == "" ? "empty" : e.Message);
        }

        static string Try(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception e)
            {
                return Fail(e);
            }
        }

        // ---- Settings and listener

        public static string Configuration()
        {
            AudioConfiguration c = AudioSettings.GetConfiguration();
            return (int)c.speakerMode + " " + c.dspBufferSize + " " + c.sampleRate + " " + c.numRealVoices + " " +
                   c.numVirtualVoices;
        }

        public static string ResetToCurrent()
        {
            return AudioSettings.Reset(AudioSettings.GetConfiguration()).ToString();
        }

        // A reset heard by a handler of the configuration's changes, which answers each change with
        // a reset of its own when asked to; after the handler is removed a reset is heard by nobody.
        // Answers the first reset's result, then each deviceWasChanged heard.
        public static string ConfigurationChangesHeard(float answerWithReset)
        {
            string heard = "";
            AudioSettings.AudioConfigurationChangeHandler handler = deviceWasChanged =>
            {
                heard += " " + deviceWasChanged;
                if (answerWithReset != 0)
                    AudioSettings.Reset(AudioSettings.GetConfiguration());
            };
            AudioSettings.OnAudioConfigurationChanged += handler;
            string result;
            try
            {
                result = AudioSettings.Reset(AudioSettings.GetConfiguration()).ToString();
            }
            finally
            {
                AudioSettings.OnAudioConfigurationChanged -= handler;
            }
            AudioSettings.Reset(AudioSettings.GetConfiguration());
            return result + heard;
        }

        // A handler of the configuration's changes kept from one call to the next (listen 1 adds it,
        // 0 removes it), and each deviceWasChanged it heard since it was last asked.
        static string s_Heard = "";
        static AudioSettings.AudioConfigurationChangeHandler s_Listener = deviceWasChanged => s_Heard += " " + deviceWasChanged;

        public static string ListenForConfigurationChanges(float listen)
        {
            if (listen != 0)
                AudioSettings.OnAudioConfigurationChanged += s_Listener;
            else
                AudioSettings.OnAudioConfigurationChanged -= s_Listener;
            return "done";
        }

        public static string TakeConfigurationChangesHeard()
        {
            string heard = s_Heard.Trim();
            s_Heard = "";
            return heard;
        }

        public static string SetDSPBufferSize(float length, float count)
        {
            AudioSettings.SetDSPBufferSize((int)length, (int)count);
            return Configuration();
        }

        public static string SetSpeakerMode(float mode)
        {
            AudioSettings.speakerMode = (AudioSpeakerMode)(int)mode;
            return ((int)AudioSettings.speakerMode).ToString();
        }

        public static string OutputFormat()
        {
            int length = -7, count = -7;
            AudioSettings.GetDSPBufferSize(out length, out count);
            return AudioSettings.outputSampleRate + " " + length + " " + count + " " + (int)AudioSettings.driverCapabilities;
        }

        public static string DspTime()
        {
            return AudioSettings.dspTime.ToString("R", CultureInfo.InvariantCulture);
        }

        public static string ListenerVolume(float volume)
        {
            AudioListener.volume = volume;
            return F(AudioListener.volume);
        }

        public static string ListenerPause(float pause)
        {
            AudioListener.pause = pause != 0;
            return AudioListener.pause.ToString();
        }

        public static string ListenerVelocityMode(AudioListener listener, float mode)
        {
            return Try(delegate {
                listener.velocityUpdateMode = (AudioVelocityUpdateMode)(int)mode;
                return ((int)listener.velocityUpdateMode).ToString();
            });
        }

        // How many of the array's floats the query left at the marker.
        public static string ListenerOutput(float count, float channel, float spectrum)
        {
            return Try(delegate {
                float[] samples = new float[(int)count];
                for (int i = 0; i < samples.Length; ++i)
                    samples[i] = -9.0f;
                if (spectrum != 0)
                    AudioListener.GetSpectrumData(samples, (int)channel, FFTWindow.BlackmanHarris);
                else
                    AudioListener.GetOutputData(samples, (int)channel);
                int untouched = 0;
                foreach (float sample in samples)
                    if (sample == -9.0f)
                        ++untouched;
                return untouched.ToString();
            });
        }

        // ---- Clips

        public static AudioClip Create(float length, float channels, float frequency)
        {
            return AudioClip.Create("Made", (int)length, (int)channels, (int)frequency, false);
        }

        public static string Format(AudioClip clip)
        {
            return Try(delegate {
                return clip.samples + " " + clip.channels + " " + clip.frequency + " " + F(clip.length) +
                       " " + clip.isReadyToPlay + " " + (int)clip.loadState + " " + (int)clip.loadType + " " +
                       clip.preloadAudioData + " " + clip.loadInBackground;
            });
        }

        // Fills the clip with the value, then reads `count` floats back into an array of markers:
        // the values read, and how many markers are left.
        public static string FillAndRead(AudioClip clip, float value, float count)
        {
            return Try(delegate {
                float[] fill = new float[clip.samples * clip.channels];
                for (int i = 0; i < fill.Length; ++i)
                    fill[i] = value;
                bool written = clip.SetData(fill, 0);
                float[] read = new float[(int)count];
                for (int i = 0; i < read.Length; ++i)
                    read[i] = 7.0f;
                bool got = clip.GetData(read, 0);
                int filled = 0, markers = 0;
                foreach (float sample in read)
                {
                    if (sample == value)
                        ++filled;
                    if (sample == 7.0f)
                        ++markers;
                }
                return written + " " + got + " " + filled + " " + markers;
            });
        }

        public static string SetDataAt(AudioClip clip, float offset, float count)
        {
            return Try(delegate {
                float[] data = count < 0 ? null : new float[(int)count];
                return clip.SetData(data, (int)offset).ToString();
            });
        }

        public static string GetDataAt(AudioClip clip, float count)
        {
            return Try(delegate { return clip.GetData(new float[(int)count], 0).ToString(); });
        }

        public static string LoadAndUnload(AudioClip clip)
        {
            return Try(delegate { return clip.LoadAudioData() + " " + clip.UnloadAudioData(); });
        }

        // ---- Sources

        public static string PlayWithDelay(AudioSource source, float delay)
        {
            return Try(delegate {
                source.Play((ulong)delay);
                return source.isPlaying.ToString();
            });
        }

        public static string PlayDelayed(AudioSource source, float delay)
        {
            return Try(delegate {
                source.PlayDelayed(delay);
                return source.isPlaying.ToString();
            });
        }

        public static string PlayScheduled(AudioSource source, float time)
        {
            return Try(delegate {
                source.PlayScheduled(time);
                return source.isPlaying.ToString();
            });
        }

        public static string PauseAndResume(AudioSource source)
        {
            return Try(delegate {
                source.Pause();
                string paused = source.isPlaying.ToString();
                source.UnPause();
                return paused + " " + source.isPlaying;
            });
        }

        public static string Stop(AudioSource source)
        {
            return Try(delegate {
                source.Stop();
                return source.isPlaying + " " + source.isVirtual;
            });
        }

        public static string OneShot(AudioSource source, AudioClip clip)
        {
            return Try(delegate {
                source.PlayOneShot(clip, 0.5f);
                return source == null ? "quiet" : source.isPlaying.ToString();
            });
        }

        public static string Pitch(AudioSource source, float pitch)
        {
            return Try(delegate {
                source.pitch = pitch;
                return F(source.pitch);
            });
        }

        public static string Volume(AudioSource source, float volume)
        {
            return Try(delegate {
                source.volume = volume;
                return F(source.volume);
            });
        }

        public static string Position(AudioSource source, float frames)
        {
            return Try(delegate {
                source.timeSamples = (int)frames;
                return source.timeSamples + " " + F(source.time);
            });
        }

        public static string ClipOf(AudioSource source, AudioClip clip)
        {
            return Try(delegate {
                source.clip = clip;
                AudioClip back = source.clip;
                return back == null ? "none" : (object)back == (object)source.clip ? "same" : "another wrapper";
            });
        }

        public static string Group(AudioSource source)
        {
            return Try(delegate {
                source.outputAudioMixerGroup = null;
                return source.outputAudioMixerGroup == null ? "none" : "group";
            });
        }

        // Each property set to a value outside its range, read back.
        public static string ClampedProperties(AudioSource source)
        {
            return Try(delegate {
                string text = "";
                source.spread = 720; text += F(source.spread);
                source.spread = 90; text += " " + F(source.spread);
                source.priority = 300; text += " " + source.priority;
                source.priority = -1; text += " " + source.priority;
                source.reverbZoneMix = 2; text += " " + F(source.reverbZoneMix);
                source.panStereo = -3; text += " " + F(source.panStereo);
                source.dopplerLevel = 10; text += " " + F(source.dopplerLevel);
                source.spatialBlend = 1.5f; text += " " + F(source.spatialBlend);
                source.minDistance = -1; text += " " + F(source.minDistance);
                source.minDistance = 10; source.maxDistance = 3; text += " " + F(source.maxDistance);
                source.velocityUpdateMode = (AudioVelocityUpdateMode)7; text += " " + (int)source.velocityUpdateMode;
                source.rolloffMode = (AudioRolloffMode)5; text += " " + (int)source.rolloffMode;
                return text;
            });
        }

        public static string Flags(AudioSource source, float value)
        {
            return Try(delegate {
                bool on = value != 0;
                source.loop = on; source.ignoreListenerVolume = on; source.playOnAwake = on;
                source.ignoreListenerPause = on; source.spatialize = on; source.spatializePostEffects = on;
                source.bypassEffects = on; source.bypassListenerEffects = on; source.bypassReverbZones = on;
                source.mute = on;
                bool[] flags = {source.loop, source.ignoreListenerVolume, source.playOnAwake, source.ignoreListenerPause,
                                source.spatialize, source.spatializePostEffects, source.bypassEffects,
                                source.bypassListenerEffects, source.bypassReverbZones, source.mute};
                string text = "";
                foreach (bool flag in flags)
                    text += flag ? "1" : "0";
                return text;
            });
        }

        public static string Deprecated(AudioSource source)
        {
            return Try(delegate {
                source.rolloffFactor = 2; source.minVolume = 2; source.maxVolume = 2;
                return F(source.rolloffFactor + source.minVolume + source.maxVolume);
            });
        }

        // A curve with keys at 0 and 2 and slopes 1 and -1 stored as the spread curve, read back.
        public static string StoreCurve(AudioSource source, float type)
        {
            return Try(delegate {
                AnimationCurve curve = new AnimationCurve(new Keyframe(0, 0.25f, 1, 1), new Keyframe(2, 0.75f, -1, -1));
                source.SetCustomCurve((AudioSourceCurveType)(int)type, curve);
                AnimationCurve back = source.GetCustomCurve((AudioSourceCurveType)(int)type);
                if (back == null)
                    return "null";
                string text = "";
                foreach (Keyframe key in back.keys)
                    text += (text == "" ? "" : " ") + F(key.time) + "/" + F(key.value) + "/" + F(key.inTangent) + "/" +
                            F(key.outTangent);
                return text + " script " + F(curve.keys[1].time);
            });
        }

        public static string StoreEmptyCurve(AudioSource source, float type, float nullCurve)
        {
            return Try(delegate {
                source.SetCustomCurve((AudioSourceCurveType)(int)type, nullCurve != 0 ? null : new AnimationCurve());
                return "returned";
            });
        }

        public static string ReadCurve(AudioSource source, float type)
        {
            return Try(delegate {
                AnimationCurve curve = source.GetCustomCurve((AudioSourceCurveType)(int)type);
                return curve == null ? "null" : curve.keys.Length.ToString();
            });
        }

        public static string SourceOutput(AudioSource source, float count, float nullArray)
        {
            return Try(delegate {
                float[] samples = nullArray != 0 ? null : new float[(int)count];
                if (samples != null)
                    for (int i = 0; i < samples.Length; ++i)
                        samples[i] = 5.0f;
                source.GetOutputData(samples, 0);
                int zeros = 0;
                if (samples != null)
                    foreach (float sample in samples)
                        if (sample == 0.0f)
                            ++zeros;
                float value = 3.0f;
                bool got = source.GetSpatializerFloat(0, out value);
                return zeros + " " + source.SetSpatializerFloat(0, 1.0f) + " " + got + " " + F(value);
            });
        }

        // ---- Reverb zone and filters

        public static string ZonePreset(AudioReverbZone zone, float preset)
        {
            return Try(delegate {
                zone.reverbPreset = (AudioReverbPreset)(int)preset;
                return (int)zone.reverbPreset + ": " + zone.room + " " + zone.roomHF + " " + F(zone.decayTime) + " " +
                       F(zone.decayHFRatio) + " " + zone.reflections + " " + F(zone.reflectionsDelay) + " " + zone.reverb +
                       " " + F(zone.reverbDelay) + " " + F(zone.HFReference) + " " + F(zone.LFReference) + " " +
                       F(zone.diffusion) + " " + F(zone.density) + " " + zone.roomLF + " " + F(zone.roomRolloffFactor);
            });
        }

        public static string ZoneLimits(AudioReverbZone zone)
        {
            return Try(delegate {
                string text = "";
                zone.room = 500; text += zone.room;
                zone.room = -20000; text += " " + zone.room;
                zone.HFReference = 500; text += " " + F(zone.HFReference);
                zone.decayTime = 0; text += " " + F(zone.decayTime);
                zone.roomRolloffFactor = 12; text += " " + F(zone.roomRolloffFactor);
                zone.minDistance = -5; text += " " + F(zone.minDistance);
                zone.maxDistance = 15; zone.minDistance = 20; text += " " + F(zone.maxDistance);
                return text;
            });
        }

        public static string ZoneRoom(AudioReverbZone zone, float room)
        {
            return Try(delegate {
                zone.room = (int)room;
                return zone.room.ToString();
            });
        }

        public static string LowPassCutoff(AudioLowPassFilter filter, float hertz)
        {
            return Try(delegate {
                filter.cutoffFrequency = hertz;
                return F(filter.cutoffFrequency) + " " + filter.customCutoffCurve.keys.Length;
            });
        }

        // The curve of the two keys given as (time, value, slope) stored, then read back.
        public static string LowPassCurve(AudioLowPassFilter filter, float t0, float v0, float t1, float v1, float slope)
        {
            return Try(delegate {
                filter.customCutoffCurve = new AnimationCurve(new Keyframe(t0, v0, slope, slope), new Keyframe(t1, v1, slope, slope));
                string text = "";
                foreach (Keyframe key in filter.customCutoffCurve.keys)
                    text += (text == "" ? "" : " ") + F(key.time) + "/" + F(key.value) + "/" + F(key.inTangent) + "/" + F(key.outTangent);
                return text;
            });
        }

        public static string LowPassBadCurve(AudioLowPassFilter filter, float nullCurve)
        {
            return Try(delegate {
                filter.customCutoffCurve = nullCurve != 0 ? null : new AnimationCurve();
                return "returned";
            });
        }

        public static string LowPassResonance(AudioLowPassFilter filter)
        {
            return Try(delegate { return F(filter.lowpassResonanceQ); });
        }

        public static string EchoDelay(AudioEchoFilter filter, float delay)
        {
            return Try(delegate {
                filter.delay = delay;
                return F(filter.delay);
            });
        }

        public static string Chorus(AudioChorusFilter filter)
        {
            return Try(delegate {
                filter.feedback = 3;
                string feedback = F(filter.feedback);
                filter.dryMix = 5;
                return feedback + " " + F(filter.dryMix);
            });
        }

        public static string HighPassAndDistortion(AudioHighPassFilter highPass, AudioDistortionFilter distortion)
        {
            return Try(delegate {
                highPass.cutoffFrequency = 300;
                highPass.highpassResonanceQ = 2;
                distortion.distortionLevel = 0.75f;
                return F(highPass.cutoffFrequency) + " " + F(highPass.highpassResonanceQ) + " " + F(distortion.distortionLevel);
            });
        }

        public static string ReverbFilter(AudioReverbFilter filter, float preset)
        {
            return Try(delegate {
                filter.reverbPreset = (AudioReverbPreset)(int)preset;
                filter.room = -500;
                filter.dryLevel = -200;
                filter.roomRolloff = 3;
                return (int)filter.reverbPreset + ": " + F(filter.room) + " " + F(filter.dryLevel) + " " + F(filter.roomRolloff) +
                       " " + F(filter.decayTime) + " " + F(filter.hfReference);
            });
        }

        // The instance properties of the destroyed object's class (its own, not inherited) whose
        // getter or setter does not raise the empty NullReferenceException, as "get_x" and "set_x".
        public static string AccessorsThatDoNotRaise(ZanthEngine.Object gone)
        {
            System.Collections.Generic.List<string> quiet = new System.Collections.Generic.List<string>();
            System.Reflection.BindingFlags flags = System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.Instance |
                                                   System.Reflection.BindingFlags.DeclaredOnly;
            foreach (System.Reflection.PropertyInfo property in gone.GetType().GetProperties(flags))
            {
                System.Reflection.MethodInfo getter = property.GetGetMethod();
                if (getter != null && !RaisesEmpty(getter, gone, new object[0]))
                    quiet.Add(getter.Name);
                System.Reflection.MethodInfo setter = property.GetSetMethod();
                if (setter != null)
                {
                    System.Type type = property.PropertyType;
                    object value = type.IsValueType ? System.Activator.CreateInstance(type) : null;
                    if (!RaisesEmpty(setter, gone, new object[] {value}))
                        quiet.Add(setter.Name);
                }
            }
            quiet.Sort(System.StringComparer.Ordinal);
            return string.Join(" ", quiet.ToArray());
        }

        static bool RaisesEmpty(System.Reflection.MethodInfo method, object target, object[] arguments)
        {
            try
            {
                method.Invoke(target, arguments);
                return false;
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                return e.InnerException is System.NullReferenceException && e.InnerException.Message == "";
            }
        }

        // ---- Microphones

        public static string Devices()
        {
            return string.Join("|", Microphone.devices);
        }

        public static string Device(string name)
        {
            int low = -3, high = -3;
            Microphone.GetDeviceCaps(name, out low, out high);
            return Microphone.IsRecording(name) + " " + Microphone.GetPosition(name) + " " + low + " " + high;
        }

        public static string Record(string name, float loop, float seconds, float frequency)
        {
            AudioClip clip = Microphone.Start(name, loop != 0, (int)seconds, (int)frequency);
            if (clip == null)
                return "null";
            string text = clip.samples + " " + clip.channels + " " + Microphone.IsRecording(name);
            Microphone.End(name);
            return text + " " + Microphone.IsRecording(name);
        }
    }

    // What scripts see of the mixer assets; each call answers a line of text, an exception as its
    // class and message ("empty" for none).
    public static class AudioMixerCalls
    {
        static string Try(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + (e.Message == "" ? "empty" : e.Message);
            }
        }

        // The position of each found group among the known ones (x for another).
        static string Positions(ZanthEngine.Audio.AudioMixerGroup[] groups, ZanthEngine.Audio.AudioMixerGroup[] known)
        {
            string text = groups.Length.ToString();
            foreach (ZanthEngine.Audio.AudioMixerGroup group in groups)
            {
                int at = Array.IndexOf(known, group);
                text += " " + (at < 0 ? "x" : at.ToString());
            }
            return text;
        }

        public static string Transition(ZanthEngine.Audio.AudioMixer mixer, ZanthEngine.Audio.AudioMixerSnapshot a,
                                        ZanthEngine.Audio.AudioMixerSnapshot b, ZanthEngine.Audio.AudioMixerSnapshot c,
                                        float weights)
        {
            float[] list = new float[(int)weights];
            for (int i = 0; i < list.Length; ++i)
                list[i] = 1;
            return Try(delegate {
                mixer.TransitionToSnapshots(new ZanthEngine.Audio.AudioMixerSnapshot[] { a, b, c }, list, 0.5f);
                return "done";
            });
        }

        public static string TransitionPair(ZanthEngine.Audio.AudioMixer mixer, ZanthEngine.Audio.AudioMixerSnapshot a,
                                            ZanthEngine.Audio.AudioMixerSnapshot b)
        {
            return Try(delegate {
                mixer.TransitionToSnapshots(new ZanthEngine.Audio.AudioMixerSnapshot[] { a, b }, new float[] { 1, 1 }, 0);
                return "done";
            });
        }

        public static string TransitionNothing(ZanthEngine.Audio.AudioMixer mixer)
        {
            return Try(delegate {
                mixer.TransitionToSnapshots(null, null, 0);
                string empty = "done";
                mixer.TransitionToSnapshots(null, new float[] { 1 }, 0);
                return empty;
            });
        }

        public static string SetOutput(ZanthEngine.Audio.AudioMixer mixer, ZanthEngine.Audio.AudioMixerGroup group)
        {
            return Try(delegate {
                mixer.outputAudioMixerGroup = group;
                ZanthEngine.Audio.AudioMixerGroup back = mixer.outputAudioMixerGroup;
                return back == null ? "none" : (object)back == (object)group ? "set" : "kept";
            });
        }

        public static string Matching(ZanthEngine.Audio.AudioMixer mixer, ZanthEngine.Audio.AudioMixerGroup master,
                                      ZanthEngine.Audio.AudioMixerGroup music, ZanthEngine.Audio.AudioMixerGroup effects,
                                      ZanthEngine.Audio.AudioMixerGroup drums)
        {
            ZanthEngine.Audio.AudioMixerGroup[] known = { master, music, effects, drums };
            return Try(delegate {
                return Positions(mixer.FindMatchingGroups("Music"), known) + " | " +
                       Positions(mixer.FindMatchingGroups(null), known) + " | " +
                       Positions(mixer.FindMatchingGroups("nowhere"), known);
            });
        }

        public static string Floats(ZanthEngine.Audio.AudioMixer mixer)
        {
            return Try(delegate {
                float value = 7;
                string text = mixer.GetFloat("Nothing", out value) + " " + value;
                text += " " + mixer.SetFloat("MusicVolume", -3.5f);
                text += " " + mixer.GetFloat("MusicVolume", out value) + " " + value;
                text += " " + mixer.ClearFloat("MusicVolume");
                mixer.updateMode = (ZanthEngine.Audio.AudioMixerUpdateMode)7;
                return text + " " + (int)mixer.updateMode;
            });
        }

        public static string Snapshots(ZanthEngine.Audio.AudioMixer mixer, ZanthEngine.Audio.AudioMixerGroup group,
                                       ZanthEngine.Audio.AudioMixerSnapshot expected)
        {
            return Try(delegate {
                ZanthEngine.Audio.AudioMixerSnapshot quiet = mixer.FindSnapshot("Quiet");
                string text = quiet == null ? "none" : (object)quiet == (object)expected ? "Quiet" : "another";
                text += " " + (mixer.FindSnapshot("quiet") == null ? "none" : "found");
                text += " " + (mixer.FindSnapshot(null) == null ? "none" : "found");
                text += " " + ((object)quiet.audioMixer == (object)mixer) + " " + ((object)group.audioMixer == (object)mixer);
                quiet.TransitionTo(0);
                return text;
            });
        }

        // Every call of the three classes on wrappers whose engine objects are gone.
        public static string DeadCalls(ZanthEngine.Audio.AudioMixer mixer, ZanthEngine.Audio.AudioMixerSnapshot snapshot,
                                       ZanthEngine.Audio.AudioMixerGroup group)
        {
            float value;
            Func<string>[] calls = {
                delegate { return mixer.outputAudioMixerGroup == null ? "" : ""; },
                delegate { mixer.outputAudioMixerGroup = null; return ""; },
                delegate { return mixer.FindSnapshot("a") == null ? "" : ""; },
                delegate { mixer.TransitionToSnapshots(null, null, 0); return ""; },
                delegate { return mixer.updateMode.ToString(); },
                delegate { mixer.updateMode = 0; return ""; },
                delegate { return mixer.SetFloat("a", 0).ToString(); },
                delegate { return mixer.ClearFloat("a").ToString(); },
                delegate { return mixer.GetFloat("a", out value).ToString(); },
                delegate { return mixer.FindMatchingGroups("a").Length.ToString(); },
                delegate { return snapshot.audioMixer == null ? "" : ""; },
                delegate { snapshot.TransitionTo(0); return ""; },
                delegate { return group.audioMixer == null ? "" : ""; },
            };
            string text = "";
            foreach (Func<string> call in calls)
                text += Try(call) + ";";
            return text;
        }
    }

    // What scripts see of a movie texture, one call a step.
    public static class MovieTextureCalls
    {
        static string Try(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + (e.Message == "" ? "empty" : e.Message);
            }
        }

        public static string Controls(ZanthEngine.MovieTexture movie)
        {
            return Try(delegate {
                string text = movie.duration.ToString(System.Globalization.CultureInfo.InvariantCulture);
                text += " ready " + movie.isReadyToPlay;
                movie.loop = true;
                text += " loop " + movie.loop;
                movie.Play();
                text += " playing " + movie.isPlaying;
                movie.Pause();
                text += " paused " + movie.isPlaying;
                movie.Play();
                movie.Stop();
                text += " stopped " + movie.isPlaying;
                text += " clip " + (movie.audioClip == null ? "none" : "some");
                return text;
            });
        }
    }

    // What scripts see of a camera texture: the camera list, creation, the requested settings and
    // the fixed properties, the controls and the three read-back calls, each as text.
    public static class WebCamTextureCalls
    {
        static string Try(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + (e.Message == "" ? "empty" : e.Message);
            }
        }

        static string Number(float value)
        {
            return value.ToString(System.Globalization.CultureInfo.InvariantCulture);
        }

        static string Bytes(ZanthEngine.Color color)
        {
            return Math.Round(color.r * 255) + "," + Math.Round(color.g * 255) + "," + Math.Round(color.b * 255) + "," +
                   Math.Round(color.a * 255);
        }

        static string Bytes(ZanthEngine.Color32 color)
        {
            return color.r + "," + color.g + "," + color.b + "," + color.a;
        }

        public static string Devices()
        {
            ZanthEngine.WebCamDevice[] devices = ZanthEngine.WebCamTexture.devices;
            string text = devices.Length.ToString();
            foreach (ZanthEngine.WebCamDevice device in devices)
                text += " " + device.name + ":" + device.isFrontFacing;
            return text;
        }

        public static string Describe(ZanthEngine.WebCamTexture texture)
        {
            return Try(delegate {
                return texture.deviceName + " " + texture.requestedWidth + "x" + texture.requestedHeight + "@" +
                       Number(texture.requestedFPS) + " rotation " + texture.videoRotationAngle + " mirrored " +
                       texture.videoVerticallyMirrored + " playing " + texture.isPlaying + " updated " +
                       texture.didUpdateThisFrame;
            });
        }

        public static string Create(string name, float width, float height, float fps)
        {
            return Describe(new ZanthEngine.WebCamTexture(name, (int)width, (int)height, (int)fps));
        }

        public static string Request(ZanthEngine.WebCamTexture texture, string name, float width, float height, float fps)
        {
            texture.deviceName = name;
            texture.requestedWidth = (int)width;
            texture.requestedHeight = (int)height;
            texture.requestedFPS = fps;
            return Describe(texture);
        }

        // 0 plays, 1 pauses, 2 stops.
        public static string Control(ZanthEngine.WebCamTexture texture, float control)
        {
            if (control == 0)
                texture.Play();
            else if (control == 1)
                texture.Pause();
            else
                texture.Stop();
            return Describe(texture);
        }

        public static string Pixel(ZanthEngine.WebCamTexture texture, float x, float y)
        {
            return Bytes(texture.GetPixel((int)x, (int)y));
        }

        // The count, the first and last colours and how many differ from zero.
        public static string Pixels(ZanthEngine.WebCamTexture texture, float x, float y, float width, float height)
        {
            return Try(delegate {
                ZanthEngine.Color[] colors = texture.GetPixels((int)x, (int)y, (int)width, (int)height);
                if (colors == null)
                    return "null";
                int set = 0;
                foreach (ZanthEngine.Color color in colors)
                    if (color.r != 0 || color.g != 0 || color.b != 0 || color.a != 0)
                        ++set;
                return colors.Length == 0 ? "0"
                                          : colors.Length + " " + Bytes(colors[0]) + " " + Bytes(colors[colors.Length - 1]) +
                                                " set " + set;
            });
        }

        // A negative length passes null, so the call makes the array.
        public static string Pixels32(ZanthEngine.WebCamTexture texture, float length)
        {
            return Try(delegate {
                ZanthEngine.Color32[] given = length < 0 ? null : new ZanthEngine.Color32[(int)length];
                ZanthEngine.Color32[] colors = texture.GetPixels32(given);
                if (colors == null)
                    return "null";
                string same = given == null ? "new" : (object)colors == (object)given ? "same" : "other";
                return same + " " + colors.Length + " " + Bytes(colors[0]) + " " + Bytes(colors[colors.Length - 1]);
            });
        }

        // Every call on a wrapper whose engine object is gone, then the block size that overflows.
        public static string DeadCalls(ZanthEngine.WebCamTexture texture)
        {
            Func<string>[] calls = {
                delegate { texture.Play(); return ""; },
                delegate { return texture.deviceName; },
                delegate { texture.requestedWidth = 1; return ""; },
                delegate { return texture.didUpdateThisFrame.ToString(); },
                delegate { return Bytes(texture.GetPixel(0, 0)); },
                delegate { return texture.GetPixels(0, 0, 1, 1).Length.ToString(); },
                delegate { return texture.GetPixels32(null).Length.ToString(); },
                delegate { return texture.GetPixels(0, 0, 65536, 65536) == null ? "null" : "array"; },
            };
            string text = "";
            foreach (Func<string> call in calls)
                text += Try(call) + ";";
            return text;
        }
    }
}
