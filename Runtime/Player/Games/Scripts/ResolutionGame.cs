// The resolution game, played in a window on the bare scene: a white unit cube drawn with
// "Unlit/Color" stands at the origin before the main camera (five units back, looking along +z).
// The script says the camera's aspect at the start, asks the screen for 400 x 600 windowed at
// kAskFrame, and says the aspect again in the first frame whose screen has the new size. It quits
// kFramesAfterTheResize frames later (the suite's picture swap lies between), or at kGiveUpFrame
// without the new size.
using ZanthEngine;

public class ResolutionGame : ModuleGame
{
    const int kAskFrame = 3;
    const int kWidth = 400;
    const int kHeight = 600;
    const int kFramesAfterTheResize = 60;
    const int kGiveUpFrame = 300;

    int m_ResizedAt = -1;

    void Start()
    {
        Time.captureFramerate = 60;
        Material white = new Material(Shader.Find("Unlit/Color"));
        white.SetColor("_Color", RGBA(1.0f, 1.0f, 1.0f, 1.0f));
        Box("White Cube", V(0.0f, 0.0f, 0.0f), V(1.0f, 1.0f, 1.0f), true).GetComponent<MeshRenderer>().sharedMaterial = white;
        Say("aspect at the start " + F(Camera.main.aspect) + " screen " + Screen.width + " " + Screen.height);
    }

    void Update()
    {
        int frame = Time.frameCount;
        if (frame == kAskFrame)
            Screen.SetResolution(kWidth, kHeight, false, 0);
        if (m_ResizedAt < 0 && frame > kAskFrame && Screen.width == kWidth && Screen.height == kHeight)
        {
            m_ResizedAt = frame;
            Say("aspect after the resize " + F(Camera.main.aspect) + " at frame " + frame);
        }
        if (m_ResizedAt >= 0 && frame >= m_ResizedAt + kFramesAfterTheResize)
            Finish();
        if (frame >= kGiveUpFrame)
        {
            Say("screen never resized: " + Screen.width + " " + Screen.height);
            Finish();
        }
    }
}
