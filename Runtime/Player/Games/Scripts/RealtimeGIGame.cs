// The real-time GI game, drawn on the sample's real-time GI scene (its baked GI systems written by
// the GI data writer): the white "GI Ground" under the cube, lit by the sun falling 60 degrees down,
// takes the GI runtime's real-time lightmap as its indirect light, at the indirect scale the
// writer's switch gives. The script asks for the GI updates to run synchronously, so that the light
// is in place however slowly a loaded machine runs its workers. Game time steps 1/60 s a frame; the
// game quits at its 100th frame, after the picture the suite takes at swap 90.
using ZanthEngine;

public class RealtimeGIGame : ModuleGame
{
    const int kQuitFrame = 100;

    void Start()
    {
        Time.captureFramerate = 60;
        DynamicGI.synchronousMode = true;
        Say("indirect scale " + F(DynamicGI.indirectScale));
    }

    void Update()
    {
        if (Time.frameCount >= kQuitFrame)
            Finish();
    }
}
