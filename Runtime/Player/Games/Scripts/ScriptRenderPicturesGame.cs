// The script render pictures game, played in a window and in batch mode on the device: on the
// sample's lit scene (the checkered cubes, the sprite, the particles, the line: hard edges in every
// direction) it renders one camera per rendering path, LDR and HDR, each a copy of the main camera
// with a 1024 x 768 render texture of its own, and saves what each shows as a PNG in the game's
// folder ("<case> script.png"), for the test to compare pixel by pixel. The sample's material takes
// the shader of the path its camera draws (Sample/LitPrePass, Sample/LitDeferred, Sample/Lit)
// before the camera culls, so that each path draws the checkered cubes through its own passes.
//
// The main camera is switched off, so that nothing has rendered before frame 10. In a window the
// player loop renders the same cameras first: in frame 10 they are enabled, so the loop draws each
// into its texture ("<case> loop.png", read at the end of that frame); then, still at the end of
// frame 10 with nothing moved, each camera draws again through Camera.Render. In batch mode the
// loop draws no camera, so only the script's renders are saved, at the end of frame 10 as well.
// Either way the first render of each path group meets a render texture pool that has never handed
// out its intermediate. The game says "saved <n> pictures" and quits.
using System.Collections;
using ZanthEngine;

public class ScriptRenderPicturesGame : ModuleGame
{
    struct Case
    {
        public string name;
        public RenderingPath path;
        public bool hdr;
        public string shader;
    }

    static readonly Case[] kCases = {
        new Case { name = "pre-pass", path = RenderingPath.DeferredLighting, hdr = false, shader = "Sample/LitPrePass" },
        new Case { name = "pre-pass hdr", path = RenderingPath.DeferredLighting, hdr = true, shader = "Sample/LitPrePass" },
        new Case { name = "deferred", path = RenderingPath.DeferredShading, hdr = false, shader = "Sample/LitDeferred" },
        new Case { name = "deferred hdr", path = RenderingPath.DeferredShading, hdr = true, shader = "Sample/LitDeferred" },
        new Case { name = "forward", path = RenderingPath.Forward, hdr = false, shader = "Sample/Lit" },
        new Case { name = "forward hdr", path = RenderingPath.Forward, hdr = true, shader = "Sample/Lit" },
    };
    const int kWidth = 1024;
    const int kHeight = 768;
    const int kPictureFrame = 10;

    Camera[] m_Cameras;
    RenderTexture[] m_Targets;
    Texture2D m_Read;
    int m_Frames;
    int m_Saved;

    void Start()
    {
        Time.captureFramerate = 60;
        Material shared = GameObject.Find("Cube").GetComponent<MeshRenderer>().sharedMaterial;
        Camera main = Camera.main;
        m_Cameras = new Camera[kCases.Length];
        m_Targets = new RenderTexture[kCases.Length];
        for (int i = 0; i < kCases.Length; ++i)
        {
            GameObject cameraObject = new GameObject("Picture Camera " + kCases[i].name);
            Camera camera = cameraObject.AddComponent<Camera>();
            camera.CopyFrom(main);
            camera.enabled = false;
            camera.renderingPath = kCases[i].path;
            camera.hdr = kCases[i].hdr;
            m_Targets[i] = new RenderTexture(kWidth, kHeight, 24);
            camera.targetTexture = m_Targets[i];
            PathShader path = cameraObject.AddComponent<PathShader>();
            path.material = shared;
            path.shader = Shader.Find(kCases[i].shader);
            m_Cameras[i] = camera;
        }
        main.enabled = false;
        m_Read = new Texture2D(kWidth, kHeight, TextureFormat.RGBA32, false);
        Say("started in batch mode " + (Application.isBatchmode ? 1 : 0));
        StartCoroutine(Pictures());
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == kPictureFrame && !Application.isBatchmode)
            foreach (Camera camera in m_Cameras)
                camera.enabled = true;
    }

    IEnumerator Pictures()
    {
        while (m_Frames < kPictureFrame)
            yield return new WaitForEndOfFrame();
        if (!Application.isBatchmode)
            for (int i = 0; i < kCases.Length; ++i)
            {
                m_Cameras[i].enabled = false;
                Save(i, "loop");
            }
        for (int i = 0; i < kCases.Length; ++i)
        {
            m_Cameras[i].Render();
            Save(i, "script");
        }
        Say("saved " + m_Saved + " pictures");
        Finish();
    }

    void Save(int index, string how)
    {
        RenderTexture.active = m_Targets[index];
        m_Read.ReadPixels(new Rect(0, 0, kWidth, kHeight), 0, 0, false);
        RenderTexture.active = null;
        System.IO.File.WriteAllBytes(Application.dataPath + "/../" + kCases[index].name + " " + how + ".png",
                                     m_Read.EncodeToPNG());
        ++m_Saved;
    }
}

// Gives the sample's material the shader of its camera's path before that camera culls.
public class PathShader : MonoBehaviour
{
    public Material material;
    public Shader shader;

    void OnPreCull()
    {
        material.shader = shader;
    }
}
