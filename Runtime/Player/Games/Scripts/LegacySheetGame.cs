// The legacy sheet game, on the lit scene whose "Legacy Sparks" renderer stores a texture sheet of
// the tiles the suite asks the writer for (sample-data-folder --legacy-sparks-tiles XxY). At its
// start the script says the stored tiles and how many frame rectangles the renderer made of them
// ("stored sheet"), then sets the sheet's y tiles to 1024 and says the same ("sheet with 1024 rows"),
// then its x tiles to 1025 ("sheet with 1025 columns"); a line of a sheet with frames ends with the
// place of its last frame. Game time steps 1/60 s a frame; the game quits at its 10th frame.
using ZanthEngine;

public class LegacySheetGame : ModuleGame
{
    const int kQuitFrame = 10;

    static void SaySheet(string key, ParticleRenderer renderer)
    {
        Rect[] frames = renderer.uvTiles;
        string line = key + " " + renderer.uvAnimationXTile + " " + renderer.uvAnimationYTile + " frames " +
                      frames.Length;
        if (frames.Length > 0)
            line += " last at " + F(frames[frames.Length - 1].x) + " " + F(frames[frames.Length - 1].y);
        Say(line);
    }

    void Start()
    {
        Time.captureFramerate = 60;
        GameObject sparks = GameObject.Find("Legacy Sparks");
        ParticleRenderer renderer = sparks != null ? sparks.GetComponent<ParticleRenderer>() : null;
        if (renderer == null)
        {
            Say("no legacy particle renderer");
            Finish();
            return;
        }
        SaySheet("stored sheet", renderer);
        renderer.uvAnimationYTile = 1024;
        SaySheet("sheet with 1024 rows", renderer);
        renderer.uvAnimationXTile = 1025;
        SaySheet("sheet with 1025 columns", renderer);
    }

    void Update()
    {
        if (Time.frameCount >= kQuitFrame)
            Finish();
    }
}
