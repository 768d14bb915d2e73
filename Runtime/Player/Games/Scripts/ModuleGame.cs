// What every game of the suite shares: its lines to the log ("game: <key> <figures>", which the
// tests read back), figures written the same way whatever the locale, and the quit once the game
// has said what it came to say. Each game steps game time by a fixed amount a frame
// (Time.captureFramerate), so that what a frame shows depends on its number alone, however slowly a
// loaded machine draws it.
using System.Globalization;
using ZanthEngine;

public abstract class ModuleGame : MonoBehaviour
{
    bool m_Finished;
    int m_FramesPlayed;
    bool m_Waited;
    float m_WaitedSince;

    protected static string F(float value)
    {
        return value.ToString("F4", CultureInfo.InvariantCulture);
    }

    protected static string F(Vector3 value)
    {
        return F(value.x) + " " + F(value.y) + " " + F(value.z);
    }

    // The engine's vectors are plain records: the games build and combine them here.
    protected static Vector3 V(float x, float y, float z)
    {
        return new Vector3 { x = x, y = y, z = z };
    }

    protected static Vector3 Plus(Vector3 a, Vector3 b)
    {
        return V(a.x + b.x, a.y + b.y, a.z + b.z);
    }

    protected static Vector3 Minus(Vector3 a, Vector3 b)
    {
        return V(a.x - b.x, a.y - b.y, a.z - b.z);
    }

    protected static float Length(Vector3 a)
    {
        return (float)System.Math.Sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    }

    protected static Color RGBA(float r, float g, float b, float a)
    {
        return new Color { r = r, g = g, b = b, a = a };
    }

    // A colour channel as the 8-bit level a window or texture holds.
    protected static int Byte(float value)
    {
        return (int)System.Math.Round(value * 255.0f);
    }

    // A texture of one colour, side x side texels, applied.
    protected static Texture2D SolidTexture(int side, Color colour)
    {
        Texture2D texture = new Texture2D(side, side);
        Color[] texels = new Color[side * side];
        for (int i = 0; i < texels.Length; ++i)
            texels[i] = colour;
        texture.SetPixels(texels);
        texture.Apply();
        return texture;
    }

    protected static void Say(string line)
    {
        Debug.Log("game: " + line);
    }

    // Counts a frame of a game that waits on the engine step by step: past the bound it says at
    // which step it gave up, finishes and answers true.
    protected bool GaveUp(int frameBound, int step)
    {
        if (++m_FramesPlayed <= frameBound)
            return false;
        Say("gave up at step " + step);
        Finish();
        return true;
    }

    // Whether the game has waited `seconds` for what it waits on since its test began to wait on
    // it: the suite leaves a file then (its name in ZANTH_GAME_WAITED_FILE), so that a game started
    // with all the others does not give up while the tests before its own still run. Asked once a
    // frame by a game that waits.
    protected bool OutOfPatience(float seconds)
    {
        if (!m_Waited)
        {
            string waited = System.Environment.GetEnvironmentVariable("ZANTH_GAME_WAITED_FILE");
            if (waited == null || !System.IO.File.Exists(waited))
                return false;
            m_Waited = true;
            m_WaitedSince = Time.realtimeSinceStartup;
        }
        return Time.realtimeSinceStartup - m_WaitedSince > seconds;
    }

    // Asks for the picture of the next frame shown (a game its test declares DrawnWhenCued): the
    // game shows what its test drove it to from this frame on.
    protected static void CuePicture()
    {
        string cue = System.Environment.GetEnvironmentVariable("ZANTH_GAME_PICTURE_CUE_FILE");
        if (cue != null)
            System.IO.File.WriteAllText(cue, "");
    }

    // The game has said everything: it says so and asks the player to quit, once.
    protected void Finish()
    {
        if (m_Finished)
            return;
        m_Finished = true;
        Say("finished");
        Application.Quit();
    }

    // A box of the given size, drawn or not, with its collider.
    protected static GameObject Box(string name, Vector3 position, Vector3 size, bool drawn)
    {
        GameObject box = GameObject.CreatePrimitive(PrimitiveType.Cube);
        box.name = name;
        box.transform.position = position;
        box.transform.localScale = size;
        if (!drawn)
            box.GetComponent<MeshRenderer>().enabled = false;
        return box;
    }
}
