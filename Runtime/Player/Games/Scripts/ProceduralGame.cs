// The procedural material's game, drawn on the lit scene with "Sample Procedural Quad" at the
// window's centre: its "SampleProceduralMaterial" generates "SampleProceduralDiffuse" from the
// shared assets' package (the procedural package writer's checker graph: 32 texels a side in three
// squares a side, "color1" where the two square numbers add up to an even number, "color2"
// elsewhere). At its start the script sets "color1" to orange (1, 0.5, 0) and rebuilds the texture
// at once. Game time steps 1/60 s a frame; the game quits at its 40th frame, after the picture the
// suite takes at swap 30.
using ZanthEngine;

public class ProceduralGame : ModuleGame
{
    const int kQuitFrame = 40;

    void Start()
    {
        Time.captureFramerate = 60;
        GameObject quad = GameObject.Find("Sample Procedural Quad");
        MeshRenderer renderer = quad != null ? quad.GetComponent<MeshRenderer>() : null;
        ProceduralMaterial checker = renderer != null ? renderer.sharedMaterial as ProceduralMaterial : null;
        if (checker == null)
        {
            Say("no procedural material");
            Finish();
            return;
        }
        checker.SetProceduralColor("color1", RGBA(1.0f, 0.5f, 0.0f, 1.0f));
        checker.RebuildTexturesImmediately();
        Say("checker rebuilt, processing " + checker.isProcessing);
    }

    void Update()
    {
        if (Time.frameCount >= kQuitFrame)
            Finish();
    }
}
