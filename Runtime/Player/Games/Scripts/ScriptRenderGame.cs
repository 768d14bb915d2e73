// The script render game, played in a window and in batch mode on the device: on the bare scene
// (the sample's sun, white, shining 60 degrees from the view axis, so N.L is 0.5 on a face that
// looks at the camera) the script renders its own disabled camera into a 64 x 64 render texture
// with Camera.Render and reads the texture's centre, on the cube's front face. The cube is a unit
// cube at the origin, albedo 0.5 grey, drawn with the sample's shader of the path the case renders
// (Sample/Lit, Sample/LitPrePass, Sample/LitDeferred, whose white specular colour takes a probe's
// light whole); the camera stands at (0, 0, -5) looking along +z. "Script Probe", a custom
// reflection probe 3 units a side around the cube showing a cube map of the one colour
// (32, 64, 96), is enabled for the probe cases only.
//
// Each case sets its own ambient colour, renders once at once ("<case> first") and once in the next
// frame ("<case> later"); the ambient differs from the case before, so that a first render that
// took the previous render's ambient shows it. The first case renders before any camera of the
// process. Game time steps 1/60 s a frame; the game quits two frames after its last case.
using ZanthEngine;
using ZanthEngine.Rendering;

public class ScriptRenderGame : ModuleGame
{
    struct Case
    {
        public string name;
        public RenderingPath path;
        public bool hdr;
        public bool probe;
        public float ambient;
    }

    static readonly Case[] kCases = {
        new Case { name = "deferred", path = RenderingPath.DeferredShading, hdr = false, probe = false, ambient = 0.25f },
        new Case { name = "deferred hdr", path = RenderingPath.DeferredShading, hdr = true, probe = false, ambient = 0.35f },
        new Case { name = "pre-pass", path = RenderingPath.DeferredLighting, hdr = false, probe = false, ambient = 0.15f },
        new Case { name = "pre-pass hdr", path = RenderingPath.DeferredLighting, hdr = true, probe = false, ambient = 0.05f },
        new Case { name = "forward", path = RenderingPath.Forward, hdr = false, probe = false, ambient = 0.45f },
        new Case { name = "deferred probe", path = RenderingPath.DeferredShading, hdr = false, probe = true, ambient = 0.25f },
        new Case { name = "deferred hdr probe", path = RenderingPath.DeferredShading, hdr = true, probe = true, ambient = 0.35f },
    };
    const int kSide = 64;

    Camera m_Camera;
    RenderTexture m_Target;
    Texture2D m_Read;
    ReflectionProbe m_Probe;
    MeshRenderer m_Cube;
    Material m_Forward;
    Material m_PrePass;
    Material m_Deferred;
    int m_Frames;

    static Material Grey(string shader)
    {
        Material material = new Material(Shader.Find(shader));
        material.SetColor("_Color", RGBA(0.5f, 0.5f, 0.5f, 1.0f));
        return material;
    }

    void Start()
    {
        Time.captureFramerate = 60;
        m_Forward = Grey("Sample/Lit");
        m_PrePass = Grey("Sample/LitPrePass");
        m_Deferred = Grey("Sample/LitDeferred");
        m_Deferred.SetColor("_SpecColor", RGBA(1.0f, 1.0f, 1.0f, 1.0f));
        m_Cube = GameObject.CreatePrimitive(PrimitiveType.Cube).GetComponent<MeshRenderer>();

        Cubemap reflection = new Cubemap(4, TextureFormat.RGBA32, false);
        Color[] texels = new Color[16];
        for (int i = 0; i < texels.Length; ++i)
            texels[i] = RGBA(32.0f / 255.0f, 64.0f / 255.0f, 96.0f / 255.0f, 1.0f);
        for (int face = 0; face < 6; ++face)
            reflection.SetPixels(texels, (CubemapFace)face);
        reflection.Apply();
        m_Probe = new GameObject("Script Probe").AddComponent<ReflectionProbe>();
        m_Probe.mode = ReflectionProbeMode.Custom;
        m_Probe.customBakedTexture = reflection;
        m_Probe.size = V(3.0f, 3.0f, 3.0f);
        m_Probe.enabled = false;

        GameObject cameraObject = new GameObject("Script Camera");
        cameraObject.transform.position = V(0.0f, 0.0f, -5.0f);
        m_Camera = cameraObject.AddComponent<Camera>();
        m_Camera.enabled = false;
        m_Target = new RenderTexture(kSide, kSide, 24);
        m_Camera.targetTexture = m_Target;
        m_Read = new Texture2D(kSide, kSide);
        Say("started in batch mode " + (Application.isBatchmode ? 1 : 0));
    }

    void Update()
    {
        ++m_Frames;
        int index = (m_Frames - 1) / 2;
        if (index < kCases.Length)
        {
            Case c = kCases[index];
            bool first = (m_Frames - 1) % 2 == 0;
            if (first)
            {
                RenderSettings.ambientSkyColor = RGBA(c.ambient, c.ambient, c.ambient, 1.0f);
                m_Probe.enabled = c.probe;
                m_Camera.renderingPath = c.path;
                m_Camera.hdr = c.hdr;
                m_Cube.sharedMaterial = c.path == RenderingPath.Forward ? m_Forward
                                        : c.path == RenderingPath.DeferredLighting ? m_PrePass
                                                                                  : m_Deferred;
            }
            m_Camera.Render();
            Say(c.name + (first ? " first " : " later ") + Centre());
        }
        if (index == kCases.Length + 1)
            Finish();
    }

    // The centre texel in bytes.
    string Centre()
    {
        RenderTexture.active = m_Target;
        m_Read.ReadPixels(new Rect(0, 0, kSide, kSide), 0, 0);
        RenderTexture.active = null;
        Color c = m_Read.GetPixel(kSide / 2, kSide / 2);
        return F(c.r * 255.0f) + " " + F(c.g * 255.0f) + " " + F(c.b * 255.0f);
    }
}
