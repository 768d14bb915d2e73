// A HUD and pause menu as a game's author writes it on day one: a skin of its own whose custom
// styles ("Title", "Value", "Warning") and built-in ones are used by name, a health bar coloured
// from green to red with the colour written into rich text as HTML, a portrait quad whose material
// shows the face of the player's mood and scrolls a scanline texture, and a pause menu on Escape
// that stops game time and gives it back.
using ZanthEngine;

public class DayOneHUD : MonoBehaviour
{
    public GUISkin hudSkin;
    public Renderer portrait;
    public Texture2D[] moods = new Texture2D[0];
    public string accentHtml = "#FFCC00";
    public Color healthy = new Color(0.1f, 0.9f, 0.2f, 1f);
    public Color hurt = new Color(0.9f, 0.1f, 0.1f, 1f);
    public float maxHealth = 100f;
    public float health = 100f;
    public int score;
    public int ammo = 30;
    public float scanlineSpeed = 0.25f;
    public KeyCode pauseKey = KeyCode.Escape;

    Color m_Accent = Color.white;
    bool m_Paused;
    float m_TimeScaleBefore = 1f;
    int m_Mood = -1;

    public bool Paused { get { return m_Paused; } }
    public string HealthHtml { get; private set; }
    public string AccentHtml { get { return ColorUtility.ToHtmlStringRGBA(m_Accent); } }
    public int Mood { get { return m_Mood; } }

    void Start()
    {
        if (!ColorUtility.TryParseHtmlString(accentHtml, out m_Accent))
            Debug.LogWarning("HUD accent '" + accentHtml + "' is not a colour");
        if (hudSkin == null)
        {
            hudSkin = ScriptableObject.CreateInstance<GUISkin>();
            hudSkin.name = "HUD";
            hudSkin.box = new GUIStyle(GUI.skin.box);
            hudSkin.label = new GUIStyle(GUI.skin.label);
            hudSkin.button = new GUIStyle(GUI.skin.button);
            hudSkin.customStyles = new GUIStyle[] { Named("Title", 22, m_Accent), Named("Value", 16, Color.white),
                                                    Named("Warning", 16, hurt) };
        }
        UpdateHealthColour();
    }

    static GUIStyle Named(string name, int size, Color colour)
    {
        GUIStyle style = new GUIStyle(GUI.skin.label);
        style.name = name;
        style.fontSize = size;
        style.richText = true;
        style.normal.textColor = colour;
        return style;
    }

    public void TakeDamage(float amount)
    {
        health = Mathf.Clamp(health - amount, 0f, maxHealth);
        UpdateHealthColour();
    }

    void UpdateHealthColour()
    {
        Color bar = Color.Lerp(hurt, healthy, health / maxHealth);
        HealthHtml = ColorUtility.ToHtmlStringRGB(bar);
        int mood = moods.Length == 0 ? -1 : Mathf.Clamp(Mathf.FloorToInt((1f - health / maxHealth) * moods.Length), 0, moods.Length - 1);
        if (mood != m_Mood && portrait != null && mood >= 0)
            portrait.material.mainTexture = moods[mood];
        m_Mood = mood;
    }

    public void TogglePause()
    {
        m_Paused = !m_Paused;
        if (m_Paused)
        {
            m_TimeScaleBefore = Time.timeScale;
            Time.timeScale = 0f;
        }
        else
            Time.timeScale = m_TimeScaleBefore;
    }

    void Update()
    {
        if (Input.GetKeyDown(pauseKey))
            TogglePause();
        if (portrait != null)
        {
            Material material = portrait.material;
            Vector2 offset = material.mainTextureOffset;
            offset.y = Mathf.Repeat(offset.y + scanlineSpeed * Time.unscaledDeltaTime, 1f);
            material.mainTextureOffset = offset;
            material.mainTextureScale = new Vector2(1f, m_Paused ? 0.5f : 1f);
        }
    }

    void OnGUI()
    {
        GUI.skin = hudSkin;
        GUILayout.BeginArea(new Rect(10, 10, 260, 120), hudSkin.GetStyle("box"));
        GUILayout.Label("<color=#" + HealthHtml + ">Health " + Mathf.CeilToInt(health) + "</color>", hudSkin.GetStyle("Value"));
        GUILayout.Label("Score " + score, hudSkin.GetStyle("value"));
        GUIStyle ammoStyle = ammo < 5 ? hudSkin.FindStyle("Warning") ?? hudSkin.label : hudSkin.GetStyle("label");
        GUILayout.Label("Ammo " + ammo, ammoStyle);
        GUILayout.EndArea();

        if (!m_Paused)
            return;
        Rect menu = new Rect(Screen.width / 2 - 120, Screen.height / 2 - 110, 240, 220);
        GUI.Box(menu, "", hudSkin.GetStyle("box"));
        GUILayout.BeginArea(new Rect(menu.x + 20, menu.y + 10, menu.width - 40, menu.height - 20));
        GUILayout.Label("<color=#" + AccentHtml + ">Paused</color>", hudSkin.GetStyle("Title"));
        if (GUILayout.Button("Resume", hudSkin.GetStyle("button")))
            TogglePause();
        if (GUILayout.Button("Restart"))
        {
            TogglePause();
            health = maxHealth;
            score = 0;
            UpdateHealthColour();
        }
        GUILayout.Label("Volume", hudSkin.GetStyle("Value"));
        AudioListener.volume = GUILayout.HorizontalSlider(AudioListener.volume, 0f, 1f);
        if (GUILayout.Button("Quit"))
            Application.Quit();
        GUILayout.EndArea();
    }
}
