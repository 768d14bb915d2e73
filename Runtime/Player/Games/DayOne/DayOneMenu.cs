// The options menu as a game's author writes it on day one: GUILayout in an area with a skin made
// from the built-in one, rows and columns with options, the usual controls (a name, a password and
// notes, toggles, sliders, a toolbar, a grid, a scroll view of scores, buttons), a settings window
// laid out by its content and dragged by its title, and a fade in from black drawn with
// GUI.DrawTexture.
using System.Collections.Generic;
using ZanthEngine;

public class DayOneMenu : MonoBehaviour
{
    public GUISkin menuSkin;
    public Texture2D fadeTexture;
    public Texture2D logo;

    string playerName = "Player";
    string password = "";
    string notes = "";
    bool fullscreen;
    bool sound = true;
    float volume = 0.8f;
    float brightness = 0.5f;
    int quality = 1;
    int level;
    Vector2 scoresScroll;
    Rect settingsWindow = new Rect(500, 40, 260, 200);
    bool showSettings;
    float fade = 1f;
    int repeats;
    readonly List<int> scores = new List<int> { 1200, 900, 640, 320 };
    readonly string[] qualities = { "Low", "Medium", "High" };
    readonly string[] levels = { "Forest", "Desert", "Snow", "Cave", "Sky", "Sea" };

    void Start()
    {
        if (menuSkin == null)
        {
            menuSkin = ScriptableObject.CreateInstance<GUISkin>();
            menuSkin.button = new GUIStyle(GUI.skin.button);
            menuSkin.button.fontSize = 18;
            menuSkin.button.alignment = TextAnchor.MiddleCenter;
            menuSkin.button.normal.textColor = Color.white;
            menuSkin.button.padding = new RectOffset(8, 8, 4, 4);
            menuSkin.label = new GUIStyle(GUI.skin.label);
            menuSkin.label.fontStyle = FontStyle.Bold;
            menuSkin.box = new GUIStyle(GUI.skin.box);
            menuSkin.textField = new GUIStyle(GUI.skin.textField);
            menuSkin.textArea = new GUIStyle(GUI.skin.textArea);
            menuSkin.toggle = new GUIStyle(GUI.skin.toggle);
            menuSkin.horizontalSlider = GUI.skin.horizontalSlider;
            menuSkin.horizontalSliderThumb = GUI.skin.horizontalSliderThumb;
            menuSkin.verticalSlider = GUI.skin.verticalSlider;
            menuSkin.verticalSliderThumb = GUI.skin.verticalSliderThumb;
            menuSkin.horizontalScrollbar = GUI.skin.horizontalScrollbar;
            menuSkin.horizontalScrollbarThumb = GUI.skin.horizontalScrollbarThumb;
            menuSkin.verticalScrollbar = GUI.skin.verticalScrollbar;
            menuSkin.verticalScrollbarThumb = GUI.skin.verticalScrollbarThumb;
            menuSkin.scrollView = GUI.skin.scrollView;
            menuSkin.window = GUI.skin.window;
        }
    }

    void Update()
    {
        fade = Mathf.MoveTowards(fade, 0f, Time.deltaTime);
    }

    void OnGUI()
    {
        GUI.skin = menuSkin;
        GUILayout.BeginArea(new Rect(Screen.width / 2 - 200, 40, 400, Screen.height - 80), GUI.skin.box);
        GUILayout.BeginHorizontal();
        if (logo != null)
            GUILayout.Label(logo, GUILayout.Width(64), GUILayout.Height(64));
        GUILayout.Label("Options", GUILayout.ExpandWidth(true));
        GUILayout.EndHorizontal();
        GUILayout.Space(10);

        GUILayout.BeginVertical(GUI.skin.box);
        GUILayout.Label("Name");
        GUI.SetNextControlName("NameField");
        playerName = GUILayout.TextField(playerName, 16, GUILayout.MinWidth(120));
        password = GUILayout.PasswordField(password, '*', 12);
        notes = GUILayout.TextArea(notes, GUILayout.Height(60));
        if (GUI.GetNameOfFocusedControl() == "NameField" && Event.current.type == EventType.KeyDown && Event.current.keyCode == KeyCode.Return)
            GUI.FocusControl("");
        GUILayout.EndVertical();

        GUILayout.BeginHorizontal(GUILayout.Height(30));
        fullscreen = GUILayout.Toggle(fullscreen, "Fullscreen");
        sound = GUILayout.Toggle(sound, "Sound");
        GUILayout.FlexibleSpace();
        GUILayout.EndHorizontal();

        GUILayout.Label("Volume " + Mathf.RoundToInt(volume * 100) + "%");
        GUI.enabled = sound;
        volume = GUILayout.HorizontalSlider(volume, 0f, 1f);
        GUI.enabled = true;
        GUILayout.BeginHorizontal();
        brightness = GUILayout.VerticalSlider(brightness, 1f, 0f, GUILayout.Height(60));
        GUILayout.Box("Brightness", GUILayout.MaxWidth(200), GUILayout.MinHeight(40), GUILayout.ExpandHeight(false));
        GUILayout.EndHorizontal();

        quality = GUILayout.Toolbar(quality, qualities);
        level = GUILayout.SelectionGrid(level, levels, 3, GUILayout.MaxHeight(80));

        GUILayout.Label("High scores");
        scoresScroll = GUILayout.BeginScrollView(scoresScroll, false, true, GUILayout.Height(100));
        for (int i = 0; i < scores.Count; ++i)
            GUILayout.Label((i + 1) + ". " + scores[i]);
        GUILayout.EndScrollView();

        GUILayout.BeginHorizontal();
        if (GUILayout.Button("Settings"))
            showSettings = !showSettings;
        if (GUILayout.RepeatButton("Hold"))
            ++repeats;
        GUILayout.FlexibleSpace();
        if (GUILayout.Button("Copy name", GUILayout.Width(100)))
            GUIUtility.systemCopyBuffer = playerName;
        if (GUILayout.Button("Back", GUILayout.Width(80)))
            Application.Quit();
        GUILayout.EndHorizontal();
        Rect last = GUILayoutUtility.GetLastRect();
        GUILayout.EndArea();

        if (showSettings)
            settingsWindow = GUILayout.Window(1, settingsWindow, SettingsWindow, "Settings", GUILayout.MinWidth(200));

        GUI.BeginGroup(new Rect(10, Screen.height - 40, 300, 30));
        GUI.Label(new Rect(0, 0, 300, 30), "Repeats " + repeats + " at " + last.yMax);
        GUI.EndGroup();

        if (fade > 0f && fadeTexture != null)
        {
            Color previous = GUI.color;
            GUI.color = new Color(0f, 0f, 0f, fade);
            GUI.DrawTexture(new Rect(0, 0, Screen.width, Screen.height), fadeTexture);
            GUI.DrawTexture(new Rect(0, 0, 128, 64), fadeTexture, ScaleMode.ScaleToFit, true, 2f);
            GUI.color = previous;
        }
    }

    void SettingsWindow(int id)
    {
        GUILayout.Label("Brightness");
        brightness = GUILayout.HorizontalSlider(brightness, 0f, 1f);
        float scroll = GUILayout.HorizontalScrollbar(0f, 10f, 0f, 100f);
        if (scroll > 0f || GUILayout.Button("Close"))
            showSettings = false;
        Rect grip = GUILayoutUtility.GetRect(20, 20, GUILayout.ExpandWidth(false));
        if (GUI.RepeatButton(grip, "+"))
            brightness = Mathf.Clamp01(brightness + 0.01f);
        GUI.DragWindow(new Rect(0, 0, 10000, 20));
    }
}
