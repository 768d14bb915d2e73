// The real-time GI game, on the sample's real-time GI scene (its baked GI systems written by the GI
// data writer): the white "GI Ground" under the cube, lit by the sun falling 60 degrees down, takes
// the GI runtime's real-time lightmap as its indirect light, and the cube, drawn with
// "Sample/LitGIProbes", the probes' light that the lit ground bounces up, at the indirect scale the
// writer's switch gives. The script dims the sun to kSunIntensity at its start, so that both stay
// below white, and asks for the GI updates to run synchronously, so that the light is in place
// however slowly a loaded machine runs its workers. At kRenderFrame it renders the main camera into
// a render texture of the window's size, reads it back and says the bytes of the pixels the tests
// read, and the probes' coefficients at the cube. Game time steps 1/60 s a frame; the game quits
// at its 100th frame, after the picture the suite takes at swap 90.
using System.Collections.Generic;
using System.Globalization;
using ZanthEngine;

public class RealtimeGIGame : ModuleGame
{
    const int kRenderFrame = 60;
    const int kQuitFrame = 100;
    const float kSunIntensity = 0.4f;
    // The ground right of the cube on its near half, and a white checker square of the cube's front
    // face up and right of its middle, in the 1024 x 768 picture from its lower left.
    static readonly int[] kPixels = { 800, 298, 521, 393 };

    void Start()
    {
        Time.captureFramerate = 60;
        DynamicGI.synchronousMode = true;
        Light sun = GameObject.Find("Directional Light").GetComponent<Light>();
        sun.intensity = kSunIntensity;
        Say("indirect scale " + F(DynamicGI.indirectScale) + " sun " + F(sun.intensity));
    }

    void Update()
    {
        if (Time.frameCount == kRenderFrame)
        {
            SayTheRender();
            SayTheProbes();
        }
        if (Time.frameCount >= kQuitFrame)
            Finish();
    }

    void SayTheRender()
    {
        Camera camera = Camera.main;
        RenderTexture target = new RenderTexture(1024, 768, 24);
        camera.targetTexture = target;
        camera.Render();
        RenderTexture.active = target;
        Texture2D read = new Texture2D(1024, 768);
        read.ReadPixels(new Rect(0, 0, 1024, 768), 0, 0);
        RenderTexture.active = null;
        camera.targetTexture = null;
        for (int i = 0; i < kPixels.Length; i += 2)
        {
            Color c = read.GetPixel(kPixels[i], kPixels[i + 1]);
            Say("render " + kPixels[i] + " " + kPixels[i + 1] + " " + Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b));
        }
        Object.Destroy(read);
        Object.Destroy(target);
    }

    void SayTheProbes()
    {
        GameObject cube = GameObject.Find("Cube");
        ZanthEngine.Rendering.SphericalHarmonicsL2 probe;
        LightProbes.GetInterpolatedProbe(cube.transform.position, (Renderer)cube.GetComponent(typeof(Renderer)), out probe);
        object boxed = probe;
        List<string> values = new List<string>();
        foreach (string channel in new string[] { "shr", "shg", "shb" })
            for (int k = 0; k < 9; ++k)
            {
                System.Reflection.FieldInfo field = typeof(ZanthEngine.Rendering.SphericalHarmonicsL2).GetField(
                    channel + k, System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
                values.Add(((float)field.GetValue(boxed)).ToString("R", CultureInfo.InvariantCulture));
            }
        Say("probes " + string.Join(" ", values.ToArray()));
    }
}
