// The layout GUI's game, drawn in a window titled "GUI Layout Menu": an options menu written with
// GUILayout in a custom skin whose styles are solid colours with sizes of their own. In an area of
// 420 x 680 at (40, 40) padded by 10: a label "Options" as wide as it measures, a row 36 high of a
// stretching button "Play" and a button "Quit" 100 wide, a column at most 300 wide of a toggle
// "Sound" and a volume slider (0 to 100, at 25), a text field "name" of at most 12 characters, a toolbar "Easy", "Normal", "Hard", a
// grid "A" to "D" two to a row, a scroll view 100 high onto eight lines (the first red, the last
// green), and a row of a flexible space, a text field "hint" 80 wide holding a longer hint and a
// button "Apply" at least 120 wide, and a note that wraps; above the area, at the top level, a
// label. Beside the area,
// GUI.DrawTexture fades (600, 40, 200, 100) to half black, fits a red texture of 2 : 1 into the
// square (600, 200, 200, 200), and crops one of four stripes (blue, green, red, white) of the same
// shape to fill the square (850, 200, 150, 150).
//
// It says "menu shown" at frame 15, after the rect of every control in window pixels ("rect name x
// y w h") and what the measured contents measure ("measured name w h"); then what each control
// answers as it changes ("sound", "volume", "toolbar", "grid", "scroll", "clicked"), for every key
// the field "name" takes the text, the cursor and the selection's other end (the field "hint" its
// cursor and how far it scrolled its text), which control has the
// keyboard ("focus"), whether the input manager's text-field flag is up ("text field input", read
// each frame) and the keys the game itself saw ("key x down"). A press of F1 that no control takes
// cues the picture; the game quits ten frames later.
using System.Reflection;
using ZanthEngine;

public class GUILayoutMenuGame : ModuleGame
{
    const int kShownFrames = 15;
    const int kFramesAfterDone = 10;
    const int kLines = 8;
    const string kNote = "Changes apply once the menu closes; the note wraps onto as many lines as the area's width asks for.";

    GUISkin m_Skin;
    GUIStyle m_FirstLine;
    GUIStyle m_LastLine;
    GUIStyle m_Note;
    Texture2D m_White;
    Texture2D m_Red;
    Texture2D m_Stripes;
    int m_Frames;
    int m_QuitFrame = -1;
    bool m_RectsSaid;
    bool m_Noting;
    bool m_Sound = true;
    float m_Volume = 25;
    string m_Name = "";
    string m_Hint = "press End to see where this long hint ends";
    int m_Difficulty;
    int m_Level;
    Vector2 m_Scroll;
    string m_Focus = "";
    bool m_TextFieldInput;
    readonly System.Collections.Generic.List<string> m_Rects = new System.Collections.Generic.List<string>();

    static readonly MethodInfo s_TextFieldInput = typeof(GUIUtility).GetMethod("get_textFieldInput", BindingFlags.NonPublic | BindingFlags.Static);

    void Start()
    {
        Time.captureFramerate = 50;
        m_White = SolidTexture(4, RGBA(1, 1, 1, 1));
        m_Red = new Texture2D(64, 32);
        Color[] texels = new Color[64 * 32];
        for (int i = 0; i < texels.Length; ++i)
            texels[i] = RGBA(1, 0, 0, 1);
        m_Red.SetPixels(texels);
        m_Red.Apply();
        // Four stripes 16 texels wide: blue, green, red, white.
        m_Stripes = new Texture2D(64, 32);
        Color[] stripes = { RGBA(0, 0, 1, 1), RGBA(0, 1, 0, 1), RGBA(1, 0, 0, 1), RGBA(1, 1, 1, 1) };
        for (int i = 0; i < texels.Length; ++i)
            texels[i] = stripes[(i % 64) / 16];
        m_Stripes.SetPixels(texels);
        m_Stripes.Apply();
        m_Skin = MakeSkin();
    }

    // A style of one colour, its text white in every state.
    static GUIStyle Solid(float r, float g, float b, int margin)
    {
        GUIStyle style = new GUIStyle();
        style.normal.background = SolidTexture(4, RGBA(r, g, b, 1));
        foreach (GUIStyleState state in new GUIStyleState[] { style.normal, style.hover, style.active, style.focused, style.onNormal,
                                                              style.onHover, style.onActive, style.onFocused })
            state.textColor = RGBA(1, 1, 1, 1);
        style.margin = new RectOffset(margin, margin, margin, margin);
        return style;
    }

    // The menu's skin: every style a solid colour (bytes: the texture's level x 255) with its own
    // margins, paddings and fixed heights.
    GUISkin MakeSkin()
    {
        GUISkin skin = ScriptableObject.CreateInstance<GUISkin>();
        skin.box = Solid(30 / 255f, 40 / 255f, 90 / 255f, 0);
        skin.box.padding = new RectOffset(10, 10, 10, 10);
        skin.label = new GUIStyle();
        skin.label.normal.textColor = RGBA(1, 1, 1, 1);
        skin.label.margin = new RectOffset(4, 4, 4, 4);
        skin.label.padding = new RectOffset(2, 2, 2, 2);
        skin.label.fixedHeight = 20;
        skin.button = Solid(80 / 255f, 80 / 255f, 80 / 255f, 4);
        skin.button.hover.background = SolidTexture(4, RGBA(110 / 255f, 110 / 255f, 110 / 255f, 1));
        skin.button.active.background = SolidTexture(4, RGBA(50 / 255f, 50 / 255f, 50 / 255f, 1));
        skin.button.onNormal.background = SolidTexture(4, RGBA(200 / 255f, 120 / 255f, 40 / 255f, 1));
        skin.button.onHover.background = skin.button.onNormal.background;
        skin.button.padding = new RectOffset(6, 6, 4, 4);
        skin.button.alignment = TextAnchor.MiddleCenter;
        skin.button.fixedHeight = 28;
        skin.toggle = Solid(70 / 255f, 70 / 255f, 70 / 255f, 4);
        skin.toggle.onNormal.background = SolidTexture(4, RGBA(60 / 255f, 160 / 255f, 60 / 255f, 1));
        skin.toggle.padding = new RectOffset(24, 4, 4, 4);
        skin.toggle.fixedHeight = 24;
        skin.textField = Solid(20 / 255f, 20 / 255f, 20 / 255f, 4);
        skin.textField.focused.background = SolidTexture(4, RGBA(20 / 255f, 20 / 255f, 40 / 255f, 1));
        skin.textField.padding = new RectOffset(4, 4, 4, 4);
        skin.textField.fixedHeight = 26;
        skin.textField.clipping = TextClipping.Clip;
        skin.horizontalSlider = Solid(40 / 255f, 40 / 255f, 40 / 255f, 4);
        skin.horizontalSlider.fixedHeight = 16;
        skin.horizontalSliderThumb = Solid(220 / 255f, 220 / 255f, 220 / 255f, 0);
        skin.horizontalSliderThumb.fixedWidth = 16;
        skin.horizontalSliderThumb.fixedHeight = 16;
        skin.verticalScrollbar = Solid(40 / 255f, 40 / 255f, 40 / 255f, 0);
        skin.verticalScrollbar.margin = new RectOffset(2, 0, 0, 0);
        skin.verticalScrollbar.fixedWidth = 14;
        skin.verticalScrollbarThumb = Solid(200 / 255f, 200 / 255f, 200 / 255f, 0);
        skin.verticalScrollbarUpButton = Solid(150 / 255f, 60 / 255f, 60 / 255f, 0);
        skin.verticalScrollbarUpButton.fixedWidth = 14;
        skin.verticalScrollbarUpButton.fixedHeight = 12;
        skin.verticalScrollbarDownButton = Solid(150 / 255f, 60 / 255f, 60 / 255f, 0);
        skin.verticalScrollbarDownButton.fixedWidth = 14;
        skin.verticalScrollbarDownButton.fixedHeight = 12;
        skin.horizontalScrollbar = Solid(40 / 255f, 40 / 255f, 40 / 255f, 0);
        skin.horizontalScrollbar.fixedHeight = 14;
        skin.scrollView = Solid(15 / 255f, 15 / 255f, 15 / 255f, 0);
        m_FirstLine = new GUIStyle(skin.label);
        m_FirstLine.normal.background = SolidTexture(4, RGBA(200 / 255f, 40 / 255f, 40 / 255f, 1));
        m_LastLine = new GUIStyle(skin.label);
        m_LastLine.normal.background = SolidTexture(4, RGBA(40 / 255f, 200 / 255f, 40 / 255f, 1));
        m_Note = new GUIStyle(skin.label);
        m_Note.fixedHeight = 0;
        m_Note.wordWrap = true;
        return skin;
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == kShownFrames)
        {
            foreach (string line in m_Rects)
                Say(line);
            Say("menu shown");
        }
        bool textFieldInput = (bool)s_TextFieldInput.Invoke(null, null);
        if (textFieldInput != m_TextFieldInput)
        {
            m_TextFieldInput = textFieldInput;
            Say("text field input " + textFieldInput);
        }
        foreach (KeyCode key in new KeyCode[] { KeyCode.H, KeyCode.X })
            if (Input.GetKeyDown(key))
                Say("key " + key.ToString().ToLowerInvariant() + " down");
        if (m_QuitFrame >= 0 && m_Frames >= m_QuitFrame)
            Finish();
        else if (m_QuitFrame < 0 && OutOfPatience(120))
        {
            Say("gave up waiting for the test");
            Finish();
        }
    }

    // The last layout rect in window pixels, noted in one repaint.
    void NoteRect(string name)
    {
        if (!m_Noting)
            return;
        Rect r = GUIClip.Unclip(GUILayoutUtility.GetLastRect());
        m_Rects.Add("rect " + name + " " + F(r.x) + " " + F(r.y) + " " + F(r.width) + " " + F(r.height));
    }

    void NoteMeasured(string name, GUIStyle style)
    {
        if (!m_Noting)
            return;
        Vector2 size = style.CalcSize(new GUIContent(name));
        m_Rects.Add("measured " + name + " " + F(size.x) + " " + F(size.y));
    }

    void OnGUI()
    {
        GUI.skin = m_Skin;
        Event e = Event.current;
        EventType type = e.type;
        bool keyDown = type == EventType.KeyDown;
        m_Noting = !m_RectsSaid && type == EventType.Repaint && m_Frames >= kShownFrames - 5;

        GUILayout.Label("GUILayout menu");
        NoteRect("title");
        GUILayout.BeginArea(new Rect(40, 40, 420, 680), GUI.skin.box);
        GUILayout.Label("Options", GUILayout.ExpandWidth(false));
        NoteRect("options");
        NoteMeasured("Options", GUI.skin.label);
        GUILayout.BeginHorizontal(GUILayout.Height(36));
        if (GUILayout.Button("Play"))
            Say("clicked Play");
        NoteRect("play");
        if (GUILayout.Button("Quit", GUILayout.Width(100)))
            Say("clicked Quit");
        NoteRect("quit");
        GUILayout.EndHorizontal();
        NoteRect("row");
        GUILayout.BeginVertical(GUILayout.MaxWidth(300));
        bool sound = GUILayout.Toggle(m_Sound, "Sound");
        NoteRect("sound");
        if (sound != m_Sound)
            Say("sound " + sound);
        m_Sound = sound;
        float volume = GUILayout.HorizontalSlider(m_Volume, 0, 100);
        NoteRect("volume");
        if (volume != m_Volume)
            Say("volume " + F(volume));
        m_Volume = volume;
        GUILayout.EndVertical();
        NoteRect("column");
        GUI.SetNextControlName("name");
        m_Name = GUILayout.TextField(m_Name, 12);
        NoteRect("name");
        // Only the field takes keys: a key it used is one it handled.
        if (keyDown && e.type == EventType.Used)
            SayField(GUILayoutUtility.GetLastRect());
        int difficulty = GUILayout.Toolbar(m_Difficulty, new string[] { "Easy", "Normal", "Hard" });
        NoteRect("toolbar");
        if (difficulty != m_Difficulty)
            Say("toolbar " + difficulty);
        m_Difficulty = difficulty;
        int level = GUILayout.SelectionGrid(m_Level, new string[] { "A", "B", "C", "D" }, 2);
        NoteRect("grid");
        if (level != m_Level)
            Say("grid " + level);
        m_Level = level;
        Vector2 scroll = GUILayout.BeginScrollView(m_Scroll, GUILayout.Height(100));
        for (int i = 0; i < kLines; ++i)
            GUILayout.Label("Line " + i, i == 0 ? m_FirstLine : i == kLines - 1 ? m_LastLine : GUI.skin.label);
        GUILayout.EndScrollView();
        NoteRect("scroll");
        if (scroll.x != m_Scroll.x || scroll.y != m_Scroll.y)
            Say("scroll " + F(scroll.x) + " " + F(scroll.y));
        m_Scroll = scroll;
        GUILayout.BeginHorizontal();
        GUILayout.FlexibleSpace();
        GUI.SetNextControlName("hint");
        m_Hint = GUILayout.TextField(m_Hint, GUILayout.Width(80));
        NoteRect("hint");
        NoteMeasured(m_Hint, GUI.skin.textField);
        if (keyDown && e.type == EventType.Used)
        {
            TextEditor hint = (TextEditor)GUIUtility.QueryStateObject(typeof(TextEditor), GUIUtility.keyboardControl);
            if (hint != null)
                Say("hint cursor " + hint.cursorIndex + " scroll " + F(hint.scrollOffset.x));
        }
        if (GUILayout.Button("Apply", GUILayout.ExpandWidth(false), GUILayout.MinWidth(120)))
            Say("clicked Apply");
        NoteRect("apply");
        NoteMeasured("Apply", GUI.skin.button);
        GUILayout.EndHorizontal();
        GUILayout.Label(kNote, m_Note);
        NoteRect("note");
        if (m_Noting)
            m_Rects.Add("measured note " + F(m_Note.CalcHeight(new GUIContent(kNote), 392)) + " " + F(m_Note.lineHeight));
        GUILayout.EndArea();

        GUI.color = RGBA(0, 0, 0, 0.5f);
        GUI.DrawTexture(new Rect(600, 40, 200, 100), m_White);
        GUI.color = RGBA(1, 1, 1, 1);
        GUI.DrawTexture(new Rect(600, 200, 200, 200), m_Red, ScaleMode.ScaleToFit);
        GUI.DrawTexture(new Rect(850, 200, 150, 150), m_Stripes, ScaleMode.ScaleAndCrop);

        if (m_Noting)
            m_RectsSaid = true;
        // Read in the repaint, which no control uses: a control named in an event already used
        // has no id of its own in it.
        string focus = type == EventType.Repaint ? GUI.GetNameOfFocusedControl() : m_Focus;
        if (focus != m_Focus)
        {
            m_Focus = focus;
            Say("focus " + (focus.Length > 0 ? focus : "none"));
        }
        if (keyDown && e.type == EventType.KeyDown && e.keyCode == KeyCode.F1 && m_QuitFrame < 0)
        {
            e.Use();
            Say("done");
            CuePicture();
            m_QuitFrame = m_Frames + kFramesAfterDone;
        }
    }

    // The field's text, cursor and selection, and where the selection lies in window pixels (its
    // ends' cursor positions, from the field's own style). Called inside the menu's area.
    void SayField(Rect field)
    {
        TextEditor editor = (TextEditor)GUIUtility.QueryStateObject(typeof(TextEditor), GUIUtility.keyboardControl);
        if (editor == null)
            return;
        GUIContent content = new GUIContent(editor.text);
        Vector2 from = GUIClip.Unclip(GUI.skin.textField.GetCursorPixelPosition(field, content, System.Math.Min(editor.cursorIndex, editor.selectIndex)));
        Vector2 to = GUIClip.Unclip(GUI.skin.textField.GetCursorPixelPosition(field, content, System.Math.Max(editor.cursorIndex, editor.selectIndex)));
        Say("text '" + editor.text + "' cursor " + editor.cursorIndex + " select " + editor.selectIndex + " from " + F(from.x) + " " +
            F(from.y) + " to " + F(to.x) + " line " + F(GUI.skin.textField.lineHeight));
    }
}
