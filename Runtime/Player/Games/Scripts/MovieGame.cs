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

// The movie download game: fetches two movies from the test's server at "-gameUrl BASE" (no slash at
// its end) through WWW and makes each one's movie texture once its download is done: "/small", the
// writer's sample movie, smaller than the 16384 bytes a running download waits for, and "/codebook",
// the same movie with a codebook of 2^20 entries in its sound's setup header. It asks each movie
// whether it is ready in each of kAskedFrames frames, plays it, and says how many of the frames it
// was ready in, whether it plays, its duration and the download's size; then it plays the small one
// for kPlayedFrames frames and says whether it still plays, and quits.
public class MovieDownloadGame : ModuleGame
{
    const int kAskedFrames = 10;
    const int kPlayedFrames = 30;

    System.Collections.IEnumerator Start()
    {
        Time.captureFramerate = 60;
        string baseUrl = Application.GetValueForARGV("gameUrl");
        MovieTexture small = null;
        foreach (string name in new string[] { "small", "codebook" })
        {
            WWW download = new WWW(baseUrl + "/" + name);
            while (!download.isDone)
                yield return null;
            MovieTexture movie = download.movie;
            int ready = 0;
            for (int frame = 0; frame < kAskedFrames; ++frame)
            {
                ready += movie.isReadyToPlay ? 1 : 0;
                yield return null;
            }
            movie.Play();
            Say(name + " movie ready in " + ready + " of " + kAskedFrames + " frames, playing " + movie.isPlaying +
                " duration " + F(movie.duration) + " bytes " + download.bytes.Length);
            if (name == "small")
                small = movie;
        }
        for (int frame = 0; frame < kPlayedFrames; ++frame)
            yield return null;
        Say("small movie still playing " + small.isPlaying);
        Finish();
    }
}
