// The shader time game, drawn on the bare scene with the writer's "Sample/Time": the script lays a
// quad two units a side at the origin, facing the camera, drawn with that shader, whose colour is
// the time parameters the player writes as each camera starts to render: red a quarter of the
// time, green the sine of half of it, blue one level for each frame a second. Game time steps 1/60
// s a frame. At the ends of frames 31 and 91 the script reads the window's centre pixel back and
// says the frame, the time since the scene loaded, the delta and smoothed delta and the pixel's
// bytes ("read 1 ..." and "read 2 ..."). The game quits at its 100th frame, after the picture the
// suite takes at swap 60.
using System.Collections;
using ZanthEngine;

public class ShaderTimeGame : ModuleGame
{
    static readonly int[] kReadFrames = { 31, 91 };
    const int kQuitFrame = 100;

    Texture2D m_Read;

    void Start()
    {
        Time.captureFramerate = 60;
        Shader shader = Shader.Find("Sample/Time");
        if (shader == null)
        {
            Say("no time shader");
            Finish();
            return;
        }
        GameObject quad = GameObject.CreatePrimitive(PrimitiveType.Quad);
        quad.name = "Time Quad";
        quad.transform.localScale = V(2.0f, 2.0f, 1.0f);
        quad.GetComponent<MeshRenderer>().sharedMaterial = new Material(shader);
        m_Read = new Texture2D(1, 1, TextureFormat.RGBA32, false);
        StartCoroutine(ReadBack());
    }

    void Update()
    {
        if (Time.frameCount >= kQuitFrame)
            Finish();
    }

    IEnumerator ReadBack()
    {
        for (int i = 0; i < kReadFrames.Length; ++i)
        {
            while (Time.frameCount < kReadFrames[i])
                yield return new WaitForEndOfFrame();
            RenderTexture.active = null;
            m_Read.ReadPixels(new Rect(512, 384, 1, 1), 0, 0, false);
            Color c = m_Read.GetPixel(0, 0);
            Say("read " + (i + 1) + " frame " + Time.frameCount + " time " + F(Time.timeSinceLevelLoad) + " delta " +
                F(Time.deltaTime) + " smoothed " + F(Time.smoothDeltaTime) + " pixel " + Byte(c.r) + " " + Byte(c.g) +
                " " + Byte(c.b));
        }
    }
}
