namespace ZanthEngine
{
    // The recording devices, named as `devices` lists them; null or an unknown name records from the
    // default device.
    public sealed partial class Microphone
    {
    }
}
