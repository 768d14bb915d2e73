namespace ZanthEngine
{
    // What an Animator does while the renderers under it are out of sight.
    public enum AnimatorCullingMode
    {
        AlwaysAnimate = 0,
        CullUpdateTransforms = 1,
        CullCompletely = 2,
    }

    // What an Animator's recorder is doing.
    public enum AnimatorRecorderMode
    {
        Offline = 0,
        Playback = 1,
        Record = 2,
    }
}
