// The damaged font's game, drawn: on the bare scene the script finds the shared assets' dynamic font
// "SampleFont" (whose font file the test replaces with a bitmap font of 8-pixel square glyphs
// 'a', 'n', 't' and 'h', and a 'Z' with a size and no pixels) and shows "Zanth" in it at 8 pixels,
// white, as a GUIText at the viewport point (0.25, 0.75) anchored at its upper left. Game time steps
// 1/50 s a frame; the game quits at its 30th frame, after the suite's picture at swap 15.
using ZanthEngine;

public class DamagedFontGame : ModuleGame
{
    const int kQuitFrame = 30;

    void Start()
    {
        Time.captureFramerate = 50;
        Font font = null;
        foreach (Object found in Resources.FindObjectsOfTypeAll(typeof(Font)))
            if (found.name == "SampleFont")
                font = found as Font;
        Say("font " + (font != null ? font.name : "missing"));

        GameObject guiText = new GameObject("Damaged Font Text");
        guiText.transform.position = V(0.25f, 0.75f, 0.0f);
        GUIText text = guiText.AddComponent<GUIText>();
        text.font = font;
        text.fontSize = 8;
        text.text = "Zanth";
        text.anchor = TextAnchor.UpperLeft;
    }

    void Update()
    {
        if (Time.frameCount >= kQuitFrame)
            Finish();
    }
}
