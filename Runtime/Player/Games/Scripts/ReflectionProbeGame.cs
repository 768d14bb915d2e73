// The reflection probe game, played in a window on the bare scene with the sample's deferred
// shaders: the main camera, at (0, 0, -5) looking along +z, renders with deferred shading. At the
// origin stands "Shiny Sphere", radius 1, drawn with "Sample/LitDeferred" in black with a white
// specular colour, so that each of its pixels shows the reflection alone; "Red Wall", a 40 x 40 box
// drawn with "Unlit/Color" in pure red, stands behind the camera (its near face at z = -8.5), where
// the camera never sees it. "Realtime Probe", a realtime probe 4 units a side at the sphere's centre,
// renders every frame, all at once, clearing to pure green: the sphere's middle, turned towards the
// camera, can only show red from the probe's render of the wall, its sides the probe's green.
//
// "Scripted Probe", a realtime probe far off (at x = 100) that refreshes only when asked, all its
// faces in one step of its time slices, is asked once by RenderProbe at kAskFrame; the script asks
// IsFinishedRendering of that id each frame and says when it first answers true. The probe's
// texture is said once at the start, before any frame has rendered, and once at kAskFrame.
//
// Game time steps 1/60 s a frame; the game quits kFramesAfterTheRender frames after the render
// finished (the picture the suite takes at swap 30 lies before), or at kGiveUpFrame without it.
using ZanthEngine;
using ZanthEngine.Rendering;

public class ReflectionProbeGame : ModuleGame
{
    const int kAskFrame = 10;
    const int kFramesAfterTheRender = 30;
    const int kGiveUpFrame = 300;

    ReflectionProbe m_Realtime;
    ReflectionProbe m_Scripted;
    int m_RenderID = -1;
    int m_AskedAt = -1;
    int m_FinishedAt = -1;

    void Start()
    {
        Time.captureFramerate = 60;
        Material shiny = new Material(Shader.Find("Sample/LitDeferred"));
        shiny.SetColor("_Color", RGBA(0.0f, 0.0f, 0.0f, 1.0f));
        shiny.SetColor("_SpecColor", RGBA(1.0f, 1.0f, 1.0f, 1.0f));
        GameObject sphere = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        sphere.name = "Shiny Sphere";
        sphere.transform.localScale = V(2.0f, 2.0f, 2.0f);
        sphere.GetComponent<MeshRenderer>().sharedMaterial = shiny;

        Material red = new Material(Shader.Find("Unlit/Color"));
        red.SetColor("_Color", RGBA(1.0f, 0.0f, 0.0f, 1.0f));
        Box("Red Wall", V(0.0f, 0.0f, -9.0f), V(40.0f, 40.0f, 1.0f), true).GetComponent<MeshRenderer>().sharedMaterial = red;

        m_Realtime = Probe("Realtime Probe", V(0.0f, 0.0f, 0.0f), ReflectionProbeRefreshMode.EveryFrame,
                           ReflectionProbeTimeSlicingMode.NoTimeSlicing);
        m_Realtime.clearFlags = ReflectionProbeClearFlags.SolidColor;
        m_Realtime.backgroundColor = RGBA(0.0f, 1.0f, 0.0f, 1.0f);
        m_Scripted = Probe("Scripted Probe", V(100.0f, 0.0f, 0.0f), ReflectionProbeRefreshMode.ViaScripting,
                           ReflectionProbeTimeSlicingMode.AllFacesAtOnce);
        Say("realtime probe texture at start " + TextureWidth(m_Realtime));
    }

    static ReflectionProbe Probe(string name, Vector3 position, ReflectionProbeRefreshMode refresh,
                                 ReflectionProbeTimeSlicingMode slicing)
    {
        GameObject holder = new GameObject(name);
        holder.transform.position = position;
        ReflectionProbe probe = holder.AddComponent<ReflectionProbe>();
        probe.size = V(4.0f, 4.0f, 4.0f);
        probe.refreshMode = refresh;
        probe.timeSlicingMode = slicing;
        probe.mode = ReflectionProbeMode.Realtime;
        return probe;
    }

    static string TextureWidth(ReflectionProbe probe)
    {
        Texture texture = probe.texture;
        return texture == null ? "none" : texture.width.ToString();
    }

    void Update()
    {
        int frame = Time.frameCount;
        if (frame == kAskFrame)
        {
            Say("realtime probe texture at the ask " + TextureWidth(m_Realtime));
            m_RenderID = m_Scripted.RenderProbe();
            m_AskedAt = frame;
        }
        if (m_RenderID >= 0 && m_FinishedAt < 0 && m_Scripted.IsFinishedRendering(m_RenderID))
        {
            m_FinishedAt = frame;
            Say("scripted probe render " + m_RenderID + " asked at frame " + m_AskedAt + " finished at frame " + frame);
            Say("scripted probe finished");
        }
        if (m_FinishedAt >= 0 && frame >= m_FinishedAt + kFramesAfterTheRender)
            Finish();
        if (frame >= kGiveUpFrame)
        {
            Say("scripted probe unfinished at frame " + frame);
            Finish();
        }
    }
}
