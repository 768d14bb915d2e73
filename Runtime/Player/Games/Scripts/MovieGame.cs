// The movie texture's game, drawn on the bare scene: the script finds the preloaded "SampleMovie"
// (64 x 64, red for its first second, then blue for a second, looping), lays it on a quad two units
// a side at the origin, facing the camera, drawn with "Sample/Lit" in white, and plays it. Game time
// steps 1/60 s a frame; the game quits at its 100th frame, after the picture the suite takes at
// swap 90.
using ZanthEngine;

public class MovieGame : ModuleGame
{
    const int kQuitFrame = 100;

    void Start()
    {
        Time.captureFramerate = 60;
        MovieTexture movie = null;
        foreach (Object found in Resources.FindObjectsOfTypeAll(typeof(MovieTexture)))
            if (found.name == "SampleMovie")
                movie = found as MovieTexture;
        if (movie == null)
        {
            Say("no movie");
            Finish();
            return;
        }
        Material screen = new Material(Shader.Find("Sample/Lit"));
        screen.color = RGBA(1.0f, 1.0f, 1.0f, 1.0f);
        screen.SetTexture("_MainTex", movie);
        GameObject quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        quad.name = "Movie Screen";
        quad.transform.localScale = V(2.0f, 2.0f, 1.0f);
        quad.GetComponent<MeshRenderer>().sharedMaterial = screen;
        movie.Play();
        Say("movie playing " + movie.isPlaying + " duration " + F(movie.duration));
    }

    void Update()
    {
        if (Time.frameCount >= kQuitFrame)
            Finish();
    }
}
