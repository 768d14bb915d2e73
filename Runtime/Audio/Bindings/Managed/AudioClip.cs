namespace ZanthEngine
{
    // The clip as far as downloads hand it out (a clip made from a download comes from the audio
    // module); its own members come with its bindings.
    public sealed partial class AudioClip : Object
    {
    }
}
