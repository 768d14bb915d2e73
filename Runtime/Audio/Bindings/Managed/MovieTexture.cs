namespace ZanthEngine
{
    // A texture that plays a movie; its duration, loop flag, playing state, readiness and clip are
    // the engine's, and the controls reach the engine's movie texture.
    public sealed partial class MovieTexture : Texture
    {
        public void Play()
        {
            INTERNAL_CALL_Play(this);
        }

        public void Stop()
        {
            INTERNAL_CALL_Stop(this);
        }

        public void Pause()
        {
            INTERNAL_CALL_Pause(this);
        }
    }
}
