using System.Globalization;
using System.Reflection;
using ZanthEngine;

namespace ZanthGUIElementTests
{
    // A behaviour whose OnGUI plays one of the scenarios of the engine assembly's layout and
    // controls; the tests drive it through the module's dispatcher and read the journal.
    public class ScenarioGUI : MonoBehaviour
    {
        public string scenario = "";

        void OnGUI() { GUIScenarios.Run(scenario); }

        public static void Configure(ScenarioGUI target, string scenario) { target.scenario = scenario; }
    }

    // The scenarios, with the values the tests set before an event and the journal of what the
    // controls answered. Every style is made here with sizes of its own, so that what the layout
    // gives follows from the numbers alone, whatever the font.
    public static class GUIScenarios
    {
        static string s_Journal = "";

        public static float areaWidth = 300;
        public static float value;
        public static float low;
        public static float high = 10;
        public static Vector2 scroll;
        public static string text = "";
        public static int maxLength = -1;
        public static string focusName;
        public static int selected;

        static GUIStyle s_Padded;
        static GUIStyle s_Margins;
        static GUIStyle s_Track;
        static GUIStyle s_VerticalTrack;
        static GUIStyle s_Thumb;
        static GUIStyle s_Bar;
        static GUIStyle s_Cell;
        static GUIStyle s_Window;
        static GUIStyle s_Button;
        static GUIStyle s_Field;
        static GUIStyle s_Boxed;
        static GUIStyle s_MarginsOne;
        static GUIStyle s_MarginsTwo;

        static GUIStyle Style(int margin, int padding)
        {
            GUIStyle style = new GUIStyle();
            style.margin = new RectOffset(margin, margin, margin, margin);
            style.padding = new RectOffset(padding, padding, padding, padding);
            return style;
        }

        static void MakeStyles()
        {
            if (s_Padded != null)
                return;
            s_Padded = Style(0, 5);
            s_Margins = Style(4, 0);
            s_Track = Style(0, 0);
            s_Track.padding = new RectOffset(5, 5, 0, 0);
            s_VerticalTrack = Style(0, 0);
            s_VerticalTrack.padding = new RectOffset(0, 0, 5, 5);
            s_Thumb = Style(0, 0);
            s_Thumb.fixedWidth = 10;
            s_Thumb.fixedHeight = 10;
            s_Bar = Style(0, 0);
            s_Bar.fixedWidth = 10;
            s_Bar.fixedHeight = 10;
            s_Bar.margin = new RectOffset(2, 0, 2, 0);
            s_Cell = Style(0, 0);
            s_Cell.fixedWidth = 30;
            s_Cell.fixedHeight = 20;
            s_Window = Style(0, 0);
            s_Button = Style(0, 0);
            s_Button.fixedWidth = 100;
            s_Button.fixedHeight = 20;
            // Shown as an image, so that no text is measured or drawn: the tests carry no font.
            s_Field = Style(4, 0);
            s_Field.imagePosition = ImagePosition.ImageOnly;
            // Every side its own number, so that a side taken for another shows.
            s_Boxed = Style(0, 0);
            s_Boxed.padding = new RectOffset(3, 7, 2, 9);
            s_MarginsOne = Style(0, 0);
            s_MarginsOne.margin = new RectOffset(5, 2, 6, 1);
            s_MarginsTwo = Style(0, 0);
            s_MarginsTwo.margin = new RectOffset(1, 4, 3, 8);
        }

        public static void Reset()
        {
            s_Journal = "";
            areaWidth = 300;
            value = 0;
            low = 0;
            high = 10;
            scroll = new Vector2();
            text = "";
            maxLength = -1;
            focusName = null;
            selected = 0;
        }

        public static void SetNumber(string name, float number)
        {
            switch (name)
            {
                case "areaWidth": areaWidth = number; break;
                case "value": value = number; break;
                case "low": low = number; break;
                case "high": high = number; break;
                case "maxLength": maxLength = (int)number; break;
            }
        }

        public static void SetText(string name, string given)
        {
            if (name == "focusName")
                focusName = given;
            else
                text = given;
        }

        public static string TakeJournal()
        {
            string journal = s_Journal.TrimEnd();
            s_Journal = "";
            return journal;
        }

        // The event as it came, before a control used it.
        static EventType s_Type;

        static void Note(string line) { s_Journal += line + " "; }
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
        static string R(Rect r) { return "(" + F(r.x) + "," + F(r.y) + "," + F(r.width) + "," + F(r.height) + ")"; }
        static bool IsRepaint { get { return Event.current.type == EventType.Repaint; } }
        static bool IsLayout { get { return Event.current.type == EventType.Layout; } }

        internal static void Run(string scenario)
        {
            MakeStyles();
            s_Type = Event.current.rawType;
            switch (scenario)
            {
                case "Layout": Layout(); break;
                case "Shares": Shares(); break;
                case "Mismatch": Mismatch(); break;
                case "Window": Window(); break;
                case "Slider": Slider(false); break;
                case "VerticalSlider": Slider(true); break;
                case "ScrollView": ScrollView(); break;
                case "WideScrollView": WideScrollView(); break;
                case "TextField": TextField(false, false); break;
                case "PasswordField": TextField(true, false); break;
                case "TextArea": TextField(false, true); break;
                case "Toolbar": Grid(3); break;
                case "SelectionGrid": Grid(2); break;
                case "RepeatButton": RepeatButton(); break;
                case "KeptMargins": KeptMargins(); break;
                case "TwoBars": TwoBars(); break;
            }
        }

        // An area with padding: a stretching entry, a row of a fixed entry, a flexible space and an
        // entry that does not stretch, a row of an entry with a smallest and one with a largest width,
        // a space, and a last entry of its own height.
        static void Layout()
        {
            GUILayout.BeginArea(new Rect(10, 20, areaWidth, 200), s_Padded);
            Rect first = GUILayoutUtility.GetRect(50, 20, s_Margins);
            GUILayout.BeginHorizontal();
            Rect fixedWidth = GUILayoutUtility.GetRect(40, 10, s_Margins, GUILayout.Width(60));
            GUILayout.FlexibleSpace();
            Rect notStretched = GUILayoutUtility.GetRect(40, 10, s_Margins, GUILayout.ExpandWidth(false));
            GUILayout.EndHorizontal();
            Rect row = GUILayoutUtility.GetLastRect();
            GUILayout.BeginHorizontal();
            Rect smallest = GUILayoutUtility.GetRect(40, 10, s_Margins, GUILayout.MinWidth(100));
            Rect largest = GUILayoutUtility.GetRect(40, 10, s_Margins, GUILayout.MaxWidth(30));
            GUILayout.EndHorizontal();
            GUILayout.Space(7);
            Rect last = GUILayoutUtility.GetRect(40, 10, s_Margins, GUILayout.ExpandWidth(false), GUILayout.Height(15));
            GUILayout.EndArea();
            if (IsRepaint)
                Note(R(first) + " " + R(fixedWidth) + " " + R(notStretched) + " " + R(row) + " " + R(smallest) + " " + R(largest) + " " + R(last));
        }

        // Below an entry of 40 x 10, a column and then a row with a style (padding 3, 7, 2, 9), each of
        // two entries of 40 x 10 that do not stretch, with the margins (5, 2, 6, 1) and (1, 4, 3, 8).
        static void KeptMargins()
        {
            GUILayout.BeginArea(new Rect(10, 20, 300, 300));
            GUILayoutUtility.GetRect(40, 10, s_Window, GUILayout.ExpandWidth(false));
            GUILayout.BeginVertical(s_Boxed);
            Rect a = GUILayoutUtility.GetRect(40, 10, s_MarginsOne, GUILayout.ExpandWidth(false));
            Rect b = GUILayoutUtility.GetRect(40, 10, s_MarginsTwo, GUILayout.ExpandWidth(false));
            GUILayout.EndVertical();
            Rect column = GUILayoutUtility.GetLastRect();
            GUILayout.BeginHorizontal(s_Boxed);
            Rect c = GUILayoutUtility.GetRect(40, 10, s_MarginsOne, GUILayout.ExpandWidth(false));
            Rect d = GUILayoutUtility.GetRect(40, 10, s_MarginsTwo, GUILayout.ExpandWidth(false));
            GUILayout.EndHorizontal();
            Rect row = GUILayoutUtility.GetLastRect();
            GUILayout.EndArea();
            if (IsRepaint)
                Note(R(column) + " " + R(a) + " " + R(b) + " " + R(row) + " " + R(c) + " " + R(d));
        }

        // Views of 200 x 100, bars 10 thick after a margin of 2, asked to scroll far past their ends:
        // onto content wider and taller than the view, onto content a little narrower than the view
        // (which the vertical bar makes wider than what is left) and onto one narrower than that.
        static void TwoBars()
        {
            foreach (Vector2 content in new Vector2[] { new Vector2(400, 400), new Vector2(195, 150), new Vector2(185, 150) })
            {
                GUILayout.BeginArea(new Rect(0, 0, 200, 100));
                Vector2 held = GUILayout.BeginScrollView(new Vector2(1000, 1000), false, false, s_Bar, s_Bar, GUIStyle.none);
                GUILayoutUtility.GetRect(content.x, content.y);
                GUILayout.EndScrollView();
                GUILayout.EndArea();
                if (IsRepaint)
                    Note(F(held.x) + "," + F(held.y));
            }
        }

        // Two entries of 30 to 90 pixels side by side in an area of the width the test sets.
        static void Shares()
        {
            GUILayout.BeginArea(new Rect(0, 0, areaWidth, 50));
            GUILayout.BeginHorizontal();
            Rect left = GUILayoutUtility.GetRect(30, 90, 10, 10);
            Rect right = GUILayoutUtility.GetRect(30, 90, 10, 10);
            GUILayout.EndHorizontal();
            GUILayout.EndArea();
            if (IsRepaint)
                Note(R(left) + " " + R(right));
        }

        // One entry in the layout event, two in every later one: the second has no rect.
        static void Mismatch()
        {
            GUILayout.BeginArea(new Rect(0, 0, 100, 100));
            GUILayoutUtility.GetRect(10, 10);
            if (!IsLayout)
                GUILayoutUtility.GetRect(10, 10);
            GUILayout.EndArea();
            Note("reached the end");
        }

        // A layout window takes its content's height and keeps its width; a window given its size
        // keeps it whatever its content.
        static void Window()
        {
            Rect laidOut = GUILayout.Window(5, new Rect(10, 10, 200, 300), id => GUILayoutUtility.GetRect(50, 40), "laid out", s_Window);
            Rect given = GUI.Window(6, new Rect(300, 10, 100, 100), id => GUILayoutUtility.GetRect(50, 40), "given", s_Window);
            Rect grown = GUILayout.Window(7, new Rect(10, 400, 20, 10), id => GUILayoutUtility.GetRect(50, 40, GUILayout.ExpandWidth(false)),
                                          "grown", s_Window);
            Rect bounded = GUILayout.Window(8, new Rect(300, 400, 200, 300), id => GUILayoutUtility.GetRect(50, 40), "bounded", s_Window,
                                            GUILayout.MinHeight(80), GUILayout.MaxWidth(150));
            if (IsRepaint)
                Note(R(laidOut) + " " + R(given) + " " + R(grown) + " " + R(bounded));
        }

        // A slider of 210 x 20 whose track is 200 long (5 of padding at each end) under a thumb of 10.
        static void Slider(bool vertical)
        {
            GUILayout.BeginArea(new Rect(0, 0, 400, 400));
            if (vertical)
                value = GUILayout.VerticalSlider(value, low, high, s_VerticalTrack, s_Thumb, GUILayout.Width(20), GUILayout.Height(210));
            else
                value = GUILayout.HorizontalSlider(value, low, high, s_Track, s_Thumb, GUILayout.Width(210), GUILayout.Height(20));
            GUILayout.EndArea();
            if (!IsLayout)
                Note(s_Type + ":" + F(value) + (GUI.changed ? "*" : ""));
        }

        // A view of 200 x 100 onto a column 400 tall, whose scrollbar is 10 wide after a margin of 2.
        static void ScrollView()
        {
            GUILayout.BeginArea(new Rect(0, 0, 200, 100));
            scroll = GUILayout.BeginScrollView(scroll, false, false, s_Bar, s_Bar, GUIStyle.none);
            Rect content = GUILayoutUtility.GetRect(100, 400);
            GUILayout.EndScrollView();
            GUILayout.EndArea();
            if (!IsLayout)
                Note(s_Type + ":" + F(scroll.y) + (IsRepaint ? " content " + R(content) : ""));
        }

        // The same view onto a row 400 wide and 50 high: the horizontal bar takes 10 + 2 of the height.
        static void WideScrollView()
        {
            GUILayout.BeginArea(new Rect(0, 0, 200, 100));
            scroll = GUILayout.BeginScrollView(scroll, false, false, s_Bar, s_Bar, GUIStyle.none);
            Rect content = GUILayoutUtility.GetRect(400, 50);
            GUILayout.EndScrollView();
            GUILayout.EndArea();
            if (!IsLayout)
                Note(s_Type + ":" + F(scroll.x) + "," + F(scroll.y) + (IsRepaint ? " content " + R(content) : ""));
        }

        // The field named "field", focused by name when the test asks; every event but the layout
        // notes the text, the cursor and the selection's other end.
        static void TextField(bool password, bool multiline)
        {
            GUILayout.BeginArea(new Rect(0, 0, 300, 100));
            GUI.SetNextControlName("field");
            if (password)
                text = GUILayout.PasswordField(text, '*', maxLength, s_Field, GUILayout.Width(200), GUILayout.Height(20));
            else if (multiline)
                text = GUILayout.TextArea(text, maxLength, s_Field, GUILayout.Width(200), GUILayout.Height(60));
            else
                text = GUILayout.TextField(text, maxLength, s_Field, GUILayout.Width(200), GUILayout.Height(20));
            GUILayout.EndArea();
            if (focusName != null && IsRepaint)
            {
                GUI.FocusControl(focusName);
                focusName = null;
            }
            if (IsLayout)
                return;
            TextEditor editor = (TextEditor)GUIUtility.QueryStateObject(typeof(TextEditor), GUIUtility.keyboardControl);
            string state = editor != null ? editor.cursorIndex + "/" + editor.selectIndex : "unfocused";
            if (password && editor != null)
                state += " shown '" + ShownText(editor) + "'";
            Note("'" + text + "'" + state + (GUI.changed ? "*" : "") + " " + GUI.GetNameOfFocusedControl());
        }

        // What the field draws: the engine's own content of the editor.
        static string ShownText(TextEditor editor)
        {
            PropertyInfo shown = typeof(TextEditor).GetProperty("shownContent", BindingFlags.NonPublic | BindingFlags.Instance);
            return ((GUIContent)shown.GetValue(editor, null)).text;
        }

        // Three cells of 30 x 20 in a row, or in rows of two for a grid of five.
        static void Grid(int columns)
        {
            GUILayout.BeginArea(new Rect(0, 0, 300, 300));
            if (columns == 3)
                selected = GUILayout.Toolbar(selected, new string[] { "", "", "" }, s_Cell, GUILayout.ExpandWidth(false));
            else
                selected = GUILayout.SelectionGrid(selected, new string[] { "", "", "", "", "" }, columns, s_Cell, GUILayout.ExpandWidth(false));
            Rect grid = GUILayoutUtility.GetLastRect();
            GUILayout.EndArea();
            if (IsRepaint)
                Note("grid " + R(grid));
            else if (!IsLayout)
                Note(s_Type + ":" + selected + (GUI.changed ? "*" : ""));
        }

        // A repeat button of 100 x 20 at the area's corner.
        static void RepeatButton()
        {
            GUILayout.BeginArea(new Rect(0, 0, 300, 300));
            bool held = GUILayout.RepeatButton("", s_Button);
            GUILayout.EndArea();
            if (!IsLayout)
                Note(s_Type + ":" + held);
        }
    }
}
