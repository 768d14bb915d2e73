// The autorotation game, headless: in its first frame it says which rotations the screen allows, as
// a script reads them, in the player settings' order (portrait, portrait upside down, landscape
// right, landscape left), each 1 or 0, and quits.
using ZanthEngine;

public class AutorotationGame : ModuleGame
{
    static string Bit(bool allowed)
    {
        return allowed ? "1" : "0";
    }

    void Start()
    {
        Say("autorotation " + Bit(Screen.autorotateToPortrait) + Bit(Screen.autorotateToPortraitUpsideDown) +
            Bit(Screen.autorotateToLandscapeRight) + Bit(Screen.autorotateToLandscapeLeft));
        Finish();
    }
}
