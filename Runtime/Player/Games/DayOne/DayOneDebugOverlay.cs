// A debug overlay as a game's author writes it on day one: the frame rate smoothed over time, the
// last log lines coloured by their type, the platform it runs on, a screenshot key and a key that
// switches between two window sizes, and rays drawn for the camera's view.
using System.Collections.Generic;
using ZanthEngine;

public class DayOneDebugOverlay : MonoBehaviour
{
    public int keptLines = 8;
    public KeyCode screenshotKey = KeyCode.F12;
    public KeyCode resolutionKey = KeyCode.F11;
    public Rect area = new Rect(10f, 10f, 360f, 200f);

    public float smoothedFps;
    public readonly Queue<string> lines = new Queue<string>();
    public readonly Dictionary<LogType, int> counts = new Dictionary<LogType, int>();
    int m_Shots;
    bool m_Small;

    void OnEnable()
    {
        Application.logMessageReceived += OnLog;
    }

    void OnDisable()
    {
        Application.logMessageReceived -= OnLog;
    }

    static Color32 ColourOf(LogType type)
    {
        switch (type)
        {
            case LogType.Error:
            case LogType.Exception:
            case LogType.Assert:
                return new Color32(255, 80, 80, 255);
            case LogType.Warning:
                return Color.yellow;
            default:
                return Color.white;
        }
    }

    void OnLog(string condition, string stackTrace, LogType type)
    {
        int count;
        counts.TryGetValue(type, out count);
        counts[type] = count + 1;
        Color32 c = ColourOf(type);
        lines.Enqueue("<color=#" + c.r.ToString("x2") + c.g.ToString("x2") + c.b.ToString("x2") + ">" + condition + "</color>");
        while (lines.Count > keptLines)
            lines.Dequeue();
    }

    public string Platform()
    {
        if (Application.platform == RuntimePlatform.LinuxPlayer)
            return "Linux";
        if (Application.platform == RuntimePlatform.WindowsPlayer || Application.platform == RuntimePlatform.OSXPlayer)
            return "Desktop";
        return Application.platform.ToString();
    }

    void Update()
    {
        float fps = Time.unscaledDeltaTime > 0f ? 1f / Time.unscaledDeltaTime : 0f;
        smoothedFps = Mathf.Lerp(smoothedFps, fps, 0.1f);
        if (Input.GetKeyDown(screenshotKey))
            ScreenCapture.CaptureScreenshot("screenshot-" + (++m_Shots) + ".png");
        if (Input.GetKeyDown(resolutionKey))
        {
            m_Small = !m_Small;
            Screen.SetResolution(m_Small ? 800 : 1280, m_Small ? 600 : 720, false);
        }
        Camera main = Camera.main;
        if (main != null)
        {
            Transform t = main.transform;
            Debug.DrawRay(t.position, t.forward * 10f, Color.green);
            Debug.DrawLine(t.position, t.position + t.right, Color.red, 0.5f);
        }
    }

    void OnGUI()
    {
        GUI.Label(area, string.Format("{0:F0} fps on {1}\n{2}", smoothedFps, Platform(), string.Join("\n", lines.ToArray())));
    }
}
