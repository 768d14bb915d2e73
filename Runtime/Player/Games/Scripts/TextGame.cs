// The text game, drawn: on the bare scene the script shows "ZANTH" twice in the built-in font
// ("Arial.ttf", 16 pixels), white:
//   - a GUIText at the viewport point (0.25, 0.75), anchored at its upper left;
//   - a TextMesh at (0, -1.5, 0) anchored at its middle centre, characters 0.25 in size, its
//     renderer filled with the font's material.
// Game time steps 1/50 s a frame; the game quits at its 30th frame, after the suite's picture at
// swap 15.
using ZanthEngine;

public class TextGame : ModuleGame
{
    const int kQuitFrame = 30;

    void Start()
    {
        Time.captureFramerate = 50;
        Font font = Resources.GetBuiltinResource(typeof(Font), "Arial.ttf") as Font;
        Say("font " + (font != null ? font.name : "missing"));

        GameObject guiText = new GameObject("Game GUI Text");
        guiText.transform.position = V(0.25f, 0.75f, 0.0f);
        GUIText text = guiText.AddComponent<GUIText>();
        text.font = font;
        text.text = "ZANTH";
        text.anchor = TextAnchor.UpperLeft;

        GameObject meshText = new GameObject("Game Text Mesh");
        meshText.transform.position = V(0.0f, -1.5f, 0.0f);
        TextMesh mesh = meshText.AddComponent<TextMesh>();
        mesh.font = font;
        mesh.text = "ZANTH";
        mesh.anchor = TextAnchor.MiddleCenter;
        mesh.characterSize = 0.25f;
        MeshRenderer renderer = meshText.GetComponent<MeshRenderer>();
        if (renderer == null)
            renderer = meshText.AddComponent<MeshRenderer>();
        if (font != null)
            renderer.sharedMaterial = font.material;
    }

    void Update()
    {
        if (Time.frameCount >= kQuitFrame)
            Finish();
    }
}
