// A day-night cycle with fog as a game's author writes it on day one: the clock runs a number of
// game hours a second, the sun turns once a day about its tilted axis (rising at 6, overhead at
// noon, setting at 18), its colour comes from a gradient over the day and its intensity follows how
// high it stands; the flat ambient light, the fog's colour and the fog's density blend between the
// night's and the day's by the same daylight, and the camera clears to the fog's colour so that the
// far scene fades into the sky.
using ZanthEngine;
using ZanthEngine.Rendering;

public class DayOneDayNight : MonoBehaviour
{
    public Light sun;
    public Camera skyCamera;

    [Header("Clock")]
    [Range(0f, 24f)] public float hour = 8f;
    [Tooltip("Game hours that pass in one second; 0 stops the clock.")]
    public float hoursPerSecond = 0.2f;

    [Header("Sun")]
    public float sunYaw = 170f;
    [Tooltip("How far above the horizon, as a sine, the sun shines at full strength.")]
    public float fullDaylightAt = 0.25f;
    public Gradient sunColour;

    [Header("Ambient and fog")]
    public Color nightAmbient = new Color(0.10f, 0.10f, 0.20f);
    public Color dayAmbient = new Color(0.50f, 0.50f, 0.55f);
    public Color nightFog = new Color(0.20f, 0.25f, 0.40f);
    public Color dayFog = new Color(0.75f, 0.80f, 0.90f);
    public float nightFogDensity = 0.05f;
    public float dayFogDensity = 0.015f;

    public float daylight { get; private set; }
    public bool isNight { get { return daylight <= 0f; } }
    public event System.Action<int> hourStruck;

    int m_LastWholeHour = -1;

    void Awake()
    {
        if (sunColour == null)
        {
            sunColour = new Gradient();
            sunColour.SetKeys(
                new[] { new GradientColorKey(new Color(1f, 0.55f, 0.3f), 0.25f), new GradientColorKey(new Color(1f, 0.96f, 0.85f), 0.5f),
                        new GradientColorKey(new Color(1f, 0.45f, 0.25f), 0.75f) },
                new[] { new GradientAlphaKey(1f, 0f), new GradientAlphaKey(1f, 1f) });
        }
    }

    void Start()
    {
        if (sun == null)
            sun = FindObjectOfType<Light>();
        if (skyCamera == null)
            skyCamera = Camera.main;
        RenderSettings.ambientMode = AmbientMode.Flat;
        RenderSettings.fog = true;
        RenderSettings.fogMode = FogMode.ExponentialSquared;
        if (skyCamera != null)
            skyCamera.clearFlags = CameraClearFlags.SolidColor;
        Apply();
    }

    void Update()
    {
        hour = Mathf.Repeat(hour + hoursPerSecond * Time.deltaTime, 24f);
        Apply();
        int whole = Mathf.FloorToInt(hour);
        if (whole != m_LastWholeHour)
        {
            m_LastWholeHour = whole;
            if (hourStruck != null)
                hourStruck(whole);
        }
    }

    // The sun's angle above the eastern horizon: 0 at 6, 90 at noon, 180 at 18, 270 at midnight.
    public float SunAngle()
    {
        return (hour - 6f) / 24f * 360f;
    }

    // Sets the sun, the ambient light, the fog and the sky for the hour.
    public void Apply()
    {
        float angle = SunAngle();
        daylight = Mathf.Clamp01(Mathf.Sin(angle * Mathf.Deg2Rad) / fullDaylightAt);
        if (sun != null)
        {
            sun.transform.rotation = Quaternion.Euler(angle, sunYaw, 0f);
            sun.color = sunColour.Evaluate(hour / 24f);
            sun.intensity = daylight;
            sun.enabled = !isNight;
        }
        RenderSettings.ambientLight = Color.Lerp(nightAmbient, dayAmbient, daylight);
        RenderSettings.fogColor = Color.Lerp(nightFog, dayFog, daylight);
        RenderSettings.fogDensity = Mathf.Lerp(nightFogDensity, dayFogDensity, daylight);
        if (skyCamera != null)
            skyCamera.backgroundColor = RenderSettings.fogColor;
    }

    // "06:30" for a clock on the screen.
    public string ClockText()
    {
        int minutes = Mathf.FloorToInt(hour * 60f) % (24 * 60);
        return (minutes / 60).ToString("00") + ":" + (minutes % 60).ToString("00");
    }
}
