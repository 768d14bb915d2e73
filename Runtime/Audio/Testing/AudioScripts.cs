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
