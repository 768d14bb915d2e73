namespace ZanthEngine
{
    // The movie texture as far as downloads hand it out (a movie made from a download comes from the
    // audio module); its own members come with its bindings.
    public sealed partial class MovieTexture : Texture
    {
    }
}
