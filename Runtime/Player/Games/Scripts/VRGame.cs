// The VR game, drawn, on the bare scene of a build that enables the engine's "split" device: the
// main camera (at (0, 0, -5) looking along +z, 60 degrees high) renders each eye into an eye
// texture of its own, and the device mirrors both side by side onto the window. The script puts
// its own 16 x 16 yellow texture on a sprite a unit square at the origin, drawn with
// "Sample/Sprite". At frame 30 the camera's EyeReader reads back, after each eye has been drawn,
// the row through the middle of the texture the eye was drawn into and says which eye it was, the
// texture's name and size and the first and last yellow column of that row. Game time steps 1/60
// s a frame; the game quits at its 75th frame, after the picture the suite takes at swap 60.
using ZanthEngine;

public class EyeReader : MonoBehaviour
{
    public int readFrame;

    static bool Yellow(Color c)
    {
        return c.r > 0.9f && c.g > 0.9f && c.b < 0.1f;
    }

    void OnPostRender()
    {
        if (Time.frameCount != readFrame)
            return;
        Camera camera = GetComponent<Camera>();
        RenderTexture eye = RenderTexture.active;
        if (eye == null)
        {
            Debug.Log("game: eye " + (int)camera.stereoActiveEye + " drawn to the screen");
            return;
        }
        int width = eye.width;
        int height = eye.height;
        Texture2D row = new Texture2D(width, 1);
        row.ReadPixels(new Rect(0, height / 2, width, 1), 0, 0);
        Color[] pixels = row.GetPixels();
        int first = -1;
        int last = -1;
        for (int x = 0; x < pixels.Length; ++x)
        {
            if (!Yellow(pixels[x]))
                continue;
            if (first < 0)
                first = x;
            last = x;
        }
        Debug.Log("game: eye " + (int)camera.stereoActiveEye + " texture " + eye.name + " size " + width + " " + height +
                  " yellow from " + first + " to " + last + " stereo " + (camera.stereoEnabled ? 1 : 0));
        Object.Destroy(row);
    }
}

public class VRGame : ModuleGame
{
    const int kReadFrame = 30;
    const int kQuitFrame = 75;

    void Start()
    {
        Time.captureFramerate = 60;
        Texture2D yellow = SolidTexture(16, RGBA(1.0f, 1.0f, 0.0f, 1.0f));
        GameObject sprite = new GameObject("Game Sprite");
        SpriteRenderer spriteRenderer = sprite.AddComponent<SpriteRenderer>();
        spriteRenderer.sprite = Sprite.Create(yellow, new Rect(0, 0, 16, 16), new Vector2 { x = 0.5f, y = 0.5f }, 16.0f);
        spriteRenderer.sharedMaterial = new Material(Shader.Find("Sample/Sprite"));
        EyeReader reader = Camera.main.gameObject.AddComponent<EyeReader>();
        reader.readFrame = kReadFrame;
        Say("camera stereo " + (Camera.main.stereoEnabled ? 1 : 0) + " separation " + F(Camera.main.stereoSeparation));
    }

    void Update()
    {
        if (Time.frameCount >= kQuitFrame)
            Finish();
    }
}
