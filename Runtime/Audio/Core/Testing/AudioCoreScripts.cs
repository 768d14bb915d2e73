// The audio tests' stand-ins of the managed classes the audio module's callback cache looks up: a
// clip with both PCM entries, audio settings without the configuration notice, and a camera device
// structure.
namespace ZanthAudioTests
{
public class AudioClipStandIn
{
    void InvokePCMReaderCallback_Internal(float[] data)
    {
    }

    void InvokePCMSetPositionCallback_Internal(int position)
    {
    }
}

public class AudioSettingsStandIn
{
}

public struct WebCamDeviceStandIn
{
    public string name;
}
}

namespace ZanthAudioTests
{
// Readers and position listeners put on real clips the way a script's callbacks sit on them, with
// what the engine handed them recorded for the tests.
public static class ScriptClipChecks
{
    public static int readerCalls;
    public static int largestArray;
    public static int totalFloats;
    public static int lastPosition = -1;

    static void SetField(ZanthEngine.AudioClip clip, string field, System.Delegate callback)
    {
        System.Reflection.FieldInfo info = typeof(ZanthEngine.AudioClip).GetField(
            field, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
        info.SetValue(clip, callback);
    }

    public static void Reset()
    {
        readerCalls = 0;
        largestArray = 0;
        totalFloats = 0;
        lastPosition = -1;
    }

    public static void AttachConstantReader(ZanthEngine.AudioClip clip, float value)
    {
        SetField(clip, "m_PCMReaderCallback", new ZanthEngine.AudioClip.PCMReaderCallback(delegate(float[] data) {
            ++readerCalls;
            totalFloats += data.Length;
            if (data.Length > largestArray)
                largestArray = data.Length;
            for (int i = 0; i < data.Length; ++i)
                data[i] = value;
        }));
        SetField(clip, "m_PCMSetPositionCallback", new ZanthEngine.AudioClip.PCMSetPositionCallback(delegate(int position) {
            lastPosition = position;
        }));
    }

    public static void AttachThrowingReader(ZanthEngine.AudioClip clip)
    {
        SetField(clip, "m_PCMReaderCallback", new ZanthEngine.AudioClip.PCMReaderCallback(delegate(float[] data) {
            ++readerCalls;
            data[0] = 9.0f;
            throw new System.InvalidOperationException("reader failed");
        }));
    }

    public static int ReaderCalls() { return readerCalls; }
    public static int LargestArray() { return largestArray; }
    public static int TotalFloats() { return totalFloats; }
    public static int LastPosition() { return lastPosition; }
}
}
