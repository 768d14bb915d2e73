// The effect renderers' game, drawn: on the bare scene with the writer's flare, halo, billboard and
// projector (whose assets only the writer makes), the script adds what a script can make:
//   - a sprite of its own 16 x 16 yellow texture at 16 pixels a unit, centred on (1.5, 1, 0);
//   - a line from (-1, -2, 0) to (1, -2, 0), 0.2 wide, red at its start and blue at its end;
//   - a trail 0.2 wide whose points live 5 s, moved 0.05 along +x each frame for its first 40
//     frames, from (-1, 2, 0) to (1, 2, 0), where it stays;
//   - a cube at the origin drawn with "Sample/Lit", which the projector (orthographic, half a unit
//     square, looking along +z from (0, 0, -3)) throws its green square onto.
// Line, trail and sprite draw with "Sample/Sprite" (texture times vertex colour). Game time steps
// 1/60 s a frame; the game quits at its 75th frame, after the picture the suite takes at swap 60.
using ZanthEngine;

public class EffectsGame : ModuleGame
{
    const int kTrailFrames = 40;
    const float kTrailStep = 0.05f;
    const int kQuitFrame = 75;

    Transform m_Trail;
    int m_Frames;

    void Start()
    {
        Time.captureFramerate = 60;
        Material sprites = new Material(Shader.Find("Sample/Sprite"));

        Texture2D yellow = SolidTexture(16, RGBA(1.0f, 1.0f, 0.0f, 1.0f));
        GameObject sprite = new GameObject("Game Sprite");
        sprite.transform.position = V(1.5f, 1.0f, 0.0f);
        SpriteRenderer spriteRenderer = sprite.AddComponent<SpriteRenderer>();
        spriteRenderer.sprite = Sprite.Create(yellow, new Rect(0, 0, 16, 16), new Vector2 { x = 0.5f, y = 0.5f }, 16.0f);
        spriteRenderer.sharedMaterial = sprites;

        GameObject lineObject = new GameObject("Game Line");
        LineRenderer line = lineObject.AddComponent<LineRenderer>();
        line.sharedMaterial = sprites;
        line.useWorldSpace = true;
        line.numPositions = 2;
        line.SetPositions(new Vector3[] {V(-1.0f, -2.0f, 0.0f), V(1.0f, -2.0f, 0.0f)});
        line.widthMultiplier = 0.2f;
        line.startColor = RGBA(1.0f, 0.0f, 0.0f, 1.0f);
        line.endColor = RGBA(0.0f, 0.0f, 1.0f, 1.0f);

        GameObject trailObject = new GameObject("Game Trail");
        trailObject.transform.position = V(-1.0f, 2.0f, 0.0f);
        TrailRenderer trail = trailObject.AddComponent<TrailRenderer>();
        trail.sharedMaterial = sprites;
        trail.time = 5.0f;
        trail.widthMultiplier = 0.2f;
        m_Trail = trailObject.transform;

        GameObject receiver = GameObject.CreatePrimitive(PrimitiveType.Cube);
        receiver.name = "Projector Receiver";
        receiver.GetComponent<MeshRenderer>().sharedMaterial = new Material(Shader.Find("Sample/Lit"));
        Say("started");
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames <= kTrailFrames)
            m_Trail.position = Plus(m_Trail.position, V(kTrailStep, 0.0f, 0.0f));
        if (m_Frames == kTrailFrames)
            Say("trail head at " + F(m_Trail.position));
        if (Time.frameCount >= kQuitFrame)
            Finish();
    }
}
