namespace ZanthEngine
{
    // The controls of GUI placed by the automatic layout: each asks GUILayoutUtility for its rect
    // (measured in its style in the layout event, laid out by then in every later one) and runs the
    // GUI control there. Groups, areas and scroll views nest; every Begin call has its End call.
    public class GUILayout
    {
        public static void Label(Texture image, params GUILayoutOption[] options) { DoLabel(GUIContent.Temp(image), GUI.skin.label, options); }
        public static void Label(string text, params GUILayoutOption[] options) { DoLabel(GUIContent.Temp(text), GUI.skin.label, options); }
        public static void Label(GUIContent content, params GUILayoutOption[] options) { DoLabel(content, GUI.skin.label, options); }
        public static void Label(Texture image, GUIStyle style, params GUILayoutOption[] options) { DoLabel(GUIContent.Temp(image), style, options); }
        public static void Label(string text, GUIStyle style, params GUILayoutOption[] options) { DoLabel(GUIContent.Temp(text), style, options); }
        public static void Label(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { DoLabel(content, style, options); }
        static void DoLabel(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            GUI.Label(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static void Box(Texture image, params GUILayoutOption[] options) { DoBox(GUIContent.Temp(image), GUI.skin.box, options); }
        public static void Box(string text, params GUILayoutOption[] options) { DoBox(GUIContent.Temp(text), GUI.skin.box, options); }
        public static void Box(GUIContent content, params GUILayoutOption[] options) { DoBox(content, GUI.skin.box, options); }
        public static void Box(Texture image, GUIStyle style, params GUILayoutOption[] options) { DoBox(GUIContent.Temp(image), style, options); }
        public static void Box(string text, GUIStyle style, params GUILayoutOption[] options) { DoBox(GUIContent.Temp(text), style, options); }
        public static void Box(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { DoBox(content, style, options); }
        static void DoBox(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            GUI.Box(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static bool Button(Texture image, params GUILayoutOption[] options) { return DoButton(GUIContent.Temp(image), GUI.skin.button, options); }
        public static bool Button(string text, params GUILayoutOption[] options) { return DoButton(GUIContent.Temp(text), GUI.skin.button, options); }
        public static bool Button(GUIContent content, params GUILayoutOption[] options) { return DoButton(content, GUI.skin.button, options); }
        public static bool Button(Texture image, GUIStyle style, params GUILayoutOption[] options) { return DoButton(GUIContent.Temp(image), style, options); }
        public static bool Button(string text, GUIStyle style, params GUILayoutOption[] options) { return DoButton(GUIContent.Temp(text), style, options); }
        public static bool Button(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { return DoButton(content, style, options); }
        static bool DoButton(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            return GUI.Button(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static bool RepeatButton(Texture image, params GUILayoutOption[] options) { return DoRepeatButton(GUIContent.Temp(image), GUI.skin.button, options); }
        public static bool RepeatButton(string text, params GUILayoutOption[] options) { return DoRepeatButton(GUIContent.Temp(text), GUI.skin.button, options); }
        public static bool RepeatButton(GUIContent content, params GUILayoutOption[] options) { return DoRepeatButton(content, GUI.skin.button, options); }
        public static bool RepeatButton(Texture image, GUIStyle style, params GUILayoutOption[] options) { return DoRepeatButton(GUIContent.Temp(image), style, options); }
        public static bool RepeatButton(string text, GUIStyle style, params GUILayoutOption[] options) { return DoRepeatButton(GUIContent.Temp(text), style, options); }
        public static bool RepeatButton(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { return DoRepeatButton(content, style, options); }
        static bool DoRepeatButton(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            return GUI.RepeatButton(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        public static bool Toggle(bool value, Texture image, params GUILayoutOption[] options) { return DoToggle(value, GUIContent.Temp(image), GUI.skin.toggle, options); }
        public static bool Toggle(bool value, string text, params GUILayoutOption[] options) { return DoToggle(value, GUIContent.Temp(text), GUI.skin.toggle, options); }
        public static bool Toggle(bool value, GUIContent content, params GUILayoutOption[] options) { return DoToggle(value, content, GUI.skin.toggle, options); }
        public static bool Toggle(bool value, Texture image, GUIStyle style, params GUILayoutOption[] options) { return DoToggle(value, GUIContent.Temp(image), style, options); }
        public static bool Toggle(bool value, string text, GUIStyle style, params GUILayoutOption[] options) { return DoToggle(value, GUIContent.Temp(text), style, options); }
        public static bool Toggle(bool value, GUIContent content, GUIStyle style, params GUILayoutOption[] options) { return DoToggle(value, content, style, options); }
        static bool DoToggle(bool value, GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            return GUI.Toggle(GUILayoutUtility.GetRect(content, style, options), value, content, style);
        }

        public static string TextField(string text, params GUILayoutOption[] options) { return DoTextField(text, -1, false, GUI.skin.textField, options); }
        public static string TextField(string text, int maxLength, params GUILayoutOption[] options) { return DoTextField(text, maxLength, false, GUI.skin.textField, options); }
        public static string TextField(string text, GUIStyle style, params GUILayoutOption[] options) { return DoTextField(text, -1, false, style, options); }
        public static string TextField(string text, int maxLength, GUIStyle style, params GUILayoutOption[] options) { return DoTextField(text, maxLength, false, style, options); }
        public static string TextArea(string text, params GUILayoutOption[] options) { return DoTextField(text, -1, true, GUI.skin.textArea, options); }
        public static string TextArea(string text, int maxLength, params GUILayoutOption[] options) { return DoTextField(text, maxLength, true, GUI.skin.textArea, options); }
        public static string TextArea(string text, GUIStyle style, params GUILayoutOption[] options) { return DoTextField(text, -1, true, style, options); }
        public static string TextArea(string text, int maxLength, GUIStyle style, params GUILayoutOption[] options) { return DoTextField(text, maxLength, true, style, options); }
        static string DoTextField(string text, int maxLength, bool multiline, GUIStyle style, GUILayoutOption[] options)
        {
            Rect position = GUILayoutUtility.GetRect(GUIContent.Temp(text ?? ""), style, options);
            return multiline ? GUI.TextArea(position, text, maxLength, style) : GUI.TextField(position, text, maxLength, style);
        }

        public static string PasswordField(string password, char maskChar, params GUILayoutOption[] options) { return DoPasswordField(password, maskChar, -1, GUI.skin.textField, options); }
        public static string PasswordField(string password, char maskChar, int maxLength, params GUILayoutOption[] options) { return DoPasswordField(password, maskChar, maxLength, GUI.skin.textField, options); }
        public static string PasswordField(string password, char maskChar, GUIStyle style, params GUILayoutOption[] options) { return DoPasswordField(password, maskChar, -1, style, options); }
        public static string PasswordField(string password, char maskChar, int maxLength, GUIStyle style, params GUILayoutOption[] options) { return DoPasswordField(password, maskChar, maxLength, style, options); }
        static string DoPasswordField(string password, char maskChar, int maxLength, GUIStyle style, GUILayoutOption[] options)
        {
            // Measured as it shows: one mask character for each of the password's.
            string masked = new string(maskChar, password != null ? password.Length : 0);
            Rect position = GUILayoutUtility.GetRect(GUIContent.Temp(masked), style, options);
            return GUI.PasswordField(position, password, maskChar, maxLength, style);
        }

        public static int Toolbar(int selected, string[] texts, params GUILayoutOption[] options) { return Toolbar(selected, GUIContent.Temp(texts), GUI.skin.button, options); }
        public static int Toolbar(int selected, Texture[] images, params GUILayoutOption[] options) { return Toolbar(selected, GUIContent.Temp(images), GUI.skin.button, options); }
        public static int Toolbar(int selected, GUIContent[] contents, params GUILayoutOption[] options) { return Toolbar(selected, contents, GUI.skin.button, options); }
        public static int Toolbar(int selected, string[] texts, GUIStyle style, params GUILayoutOption[] options) { return Toolbar(selected, GUIContent.Temp(texts), style, options); }
        public static int Toolbar(int selected, Texture[] images, GUIStyle style, params GUILayoutOption[] options) { return Toolbar(selected, GUIContent.Temp(images), style, options); }
        public static int Toolbar(int selected, GUIContent[] contents, GUIStyle style, params GUILayoutOption[] options)
        {
            return GUI.Toolbar(GridRect(contents, contents != null ? contents.Length : 0, style, options), selected, contents, style);
        }

        public static int SelectionGrid(int selected, string[] texts, int xCount, params GUILayoutOption[] options) { return SelectionGrid(selected, GUIContent.Temp(texts), xCount, GUI.skin.button, options); }
        public static int SelectionGrid(int selected, Texture[] images, int xCount, params GUILayoutOption[] options) { return SelectionGrid(selected, GUIContent.Temp(images), xCount, GUI.skin.button, options); }
        public static int SelectionGrid(int selected, GUIContent[] contents, int xCount, params GUILayoutOption[] options) { return SelectionGrid(selected, contents, xCount, GUI.skin.button, options); }
        public static int SelectionGrid(int selected, string[] texts, int xCount, GUIStyle style, params GUILayoutOption[] options) { return SelectionGrid(selected, GUIContent.Temp(texts), xCount, style, options); }
        public static int SelectionGrid(int selected, Texture[] images, int xCount, GUIStyle style, params GUILayoutOption[] options) { return SelectionGrid(selected, GUIContent.Temp(images), xCount, style, options); }
        public static int SelectionGrid(int selected, GUIContent[] contents, int xCount, GUIStyle style, params GUILayoutOption[] options)
        {
            return GUI.SelectionGrid(GridRect(contents, xCount, style, options), selected, contents, xCount, style);
        }

        // A grid of equal cells, each as large as the largest content measures, `columns` to a row.
        static Rect GridRect(GUIContent[] contents, int columns, GUIStyle style, GUILayoutOption[] options)
        {
            int count = contents != null ? contents.Length : 0;
            columns = Mathf.Max(1, Mathf.Min(columns, count));
            float cellWidth = 0;
            float cellHeight = 0;
            if (Event.current != null && Event.current.type == EventType.Layout)
                for (int i = 0; i < count; ++i)
                {
                    Vector2 size = style.CalcSize(contents[i] ?? GUIContent.none);
                    cellWidth = Mathf.Max(cellWidth, size.x);
                    cellHeight = Mathf.Max(cellHeight, size.y);
                }
            int rows = (count + columns - 1) / columns;
            return GUILayoutUtility.GetRect(cellWidth * columns, cellHeight * rows, style, options);
        }

        public static float HorizontalSlider(float value, float leftValue, float rightValue, params GUILayoutOption[] options)
        {
            return HorizontalSlider(value, leftValue, rightValue, GUI.skin.horizontalSlider, GUI.skin.horizontalSliderThumb, options);
        }
        public static float HorizontalSlider(float value, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb, params GUILayoutOption[] options)
        {
            // Four wide letters long when nothing stretches it.
            return GUI.HorizontalSlider(GUILayoutUtility.GetRect(GUIContent.Temp("mmmm"), slider, options), value, leftValue, rightValue, slider, thumb);
        }
        public static float VerticalSlider(float value, float topValue, float bottomValue, params GUILayoutOption[] options)
        {
            return VerticalSlider(value, topValue, bottomValue, GUI.skin.verticalSlider, GUI.skin.verticalSliderThumb, options);
        }
        public static float VerticalSlider(float value, float topValue, float bottomValue, GUIStyle slider, GUIStyle thumb, params GUILayoutOption[] options)
        {
            // Four lines tall when nothing stretches it.
            return GUI.VerticalSlider(GUILayoutUtility.GetRect(GUIContent.Temp("\n\n\n"), slider, options), value, topValue, bottomValue, slider, thumb);
        }

        public static float HorizontalScrollbar(float value, float size, float leftValue, float rightValue, params GUILayoutOption[] options)
        {
            return HorizontalScrollbar(value, size, leftValue, rightValue, GUI.skin.horizontalScrollbar, options);
        }
        public static float HorizontalScrollbar(float value, float size, float leftValue, float rightValue, GUIStyle style, params GUILayoutOption[] options)
        {
            return GUI.HorizontalScrollbar(GUILayoutUtility.GetRect(GUIContent.Temp("mmmm"), style, options), value, size, leftValue, rightValue, style);
        }
        public static float VerticalScrollbar(float value, float size, float topValue, float bottomValue, params GUILayoutOption[] options)
        {
            return VerticalScrollbar(value, size, topValue, bottomValue, GUI.skin.verticalScrollbar, options);
        }
        public static float VerticalScrollbar(float value, float size, float topValue, float bottomValue, GUIStyle style, params GUILayoutOption[] options)
        {
            return GUI.VerticalScrollbar(GUILayoutUtility.GetRect(GUIContent.Temp("\n\n\n"), style, options), value, size, topValue, bottomValue, style);
        }

        // Room of that many pixels along the current group.
        public static void Space(float pixels) { GUILayoutUtility.AddSpace(pixels, false); }
        // Room that takes its share of whatever the group has left.
        public static void FlexibleSpace() { GUILayoutUtility.AddSpace(0, true); }

        public static void BeginHorizontal(params GUILayoutOption[] options) { BeginGroup(false, GUIContent.none, GUIStyle.none, options); }
        public static void BeginHorizontal(GUIStyle style, params GUILayoutOption[] options) { BeginGroup(false, GUIContent.none, style, options); }
        public static void BeginHorizontal(string text, GUIStyle style, params GUILayoutOption[] options) { BeginGroup(false, GUIContent.Temp(text), style, options); }
        public static void BeginHorizontal(Texture image, GUIStyle style, params GUILayoutOption[] options) { BeginGroup(false, GUIContent.Temp(image), style, options); }
        public static void BeginHorizontal(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { BeginGroup(false, content, style, options); }
        public static void EndHorizontal() { GUILayoutUtility.EndLayoutGroup(); }

        public static void BeginVertical(params GUILayoutOption[] options) { BeginGroup(true, GUIContent.none, GUIStyle.none, options); }
        public static void BeginVertical(GUIStyle style, params GUILayoutOption[] options) { BeginGroup(true, GUIContent.none, style, options); }
        public static void BeginVertical(string text, GUIStyle style, params GUILayoutOption[] options) { BeginGroup(true, GUIContent.Temp(text), style, options); }
        public static void BeginVertical(Texture image, GUIStyle style, params GUILayoutOption[] options) { BeginGroup(true, GUIContent.Temp(image), style, options); }
        public static void BeginVertical(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { BeginGroup(true, content, style, options); }
        public static void EndVertical() { GUILayoutUtility.EndLayoutGroup(); }

        // A styled group draws its style over its whole rect, under its children.
        static void BeginGroup(bool vertical, GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            GUILayoutGroup group = GUILayoutUtility.BeginLayoutGroup(style, options, false);
            group.isVertical = vertical;
            if (style != GUIStyle.none || content != GUIContent.none)
                GUI.Box(group.rect, content, style);
        }

        public static void BeginArea(Rect screenRect) { BeginArea(screenRect, GUIContent.none, GUIStyle.none); }
        public static void BeginArea(Rect screenRect, string text) { BeginArea(screenRect, GUIContent.Temp(text), GUIStyle.none); }
        public static void BeginArea(Rect screenRect, Texture image) { BeginArea(screenRect, GUIContent.Temp(image), GUIStyle.none); }
        public static void BeginArea(Rect screenRect, GUIContent content) { BeginArea(screenRect, content, GUIStyle.none); }
        public static void BeginArea(Rect screenRect, GUIStyle style) { BeginArea(screenRect, GUIContent.none, style); }
        public static void BeginArea(Rect screenRect, string text, GUIStyle style) { BeginArea(screenRect, GUIContent.Temp(text), style); }
        public static void BeginArea(Rect screenRect, Texture image, GUIStyle style) { BeginArea(screenRect, GUIContent.Temp(image), style); }
        // A column of its own in that rect, whose children lie from the rect's corner; the rect clips
        // them.
        public static void BeginArea(Rect screenRect, GUIContent content, GUIStyle style)
        {
            GUILayoutGroup area = GUILayoutUtility.BeginLayoutArea(style, screenRect);
            GUI.BeginGroup(area.rect, content, style);
        }
        public static void EndArea()
        {
            GUILayoutUtility.EndLayoutGroup();
            GUI.EndGroup();
        }

        public static Vector2 BeginScrollView(Vector2 scrollPosition, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, false, false, GUI.skin.horizontalScrollbar, GUI.skin.verticalScrollbar, GUI.skin.scrollView, options);
        }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, alwaysShowHorizontal, alwaysShowVertical, GUI.skin.horizontalScrollbar, GUI.skin.verticalScrollbar, GUI.skin.scrollView, options);
        }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, false, false, horizontalScrollbar, verticalScrollbar, GUI.skin.scrollView, options);
        }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, GUIStyle style, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, false, false, GUI.skin.horizontalScrollbar, GUI.skin.verticalScrollbar, style, options);
        }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, GUIStyle horizontalScrollbar,
                                              GUIStyle verticalScrollbar, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar, GUI.skin.scrollView, options);
        }
        // A view of a column larger than itself: the content is laid out in the room it needs, and the
        // view shows the part the scroll position names, with a scrollbar for each side it overflows.
        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, GUIStyle horizontalScrollbar,
                                              GUIStyle verticalScrollbar, GUIStyle background, params GUILayoutOption[] options)
        {
            GUIScrollGroup group = GUILayoutUtility.BeginLayoutGroup(background, options, true) as GUIScrollGroup;
            if (group == null)
                throw new System.ArgumentException("GUILayout: a scroll view begins where the layout event began another group.");
            if (Event.current.type == EventType.Layout)
            {
                group.horizontalScrollbar = horizontalScrollbar;
                group.verticalScrollbar = verticalScrollbar;
                group.needsHorizontalScrollbar = alwaysShowHorizontal;
                group.needsVerticalScrollbar = alwaysShowVertical;
            }
            return GUI.BeginScrollView(group.rect, scrollPosition, new Rect(0, 0, group.clientWidth, group.clientHeight), alwaysShowHorizontal,
                                       alwaysShowVertical, horizontalScrollbar, verticalScrollbar, background);
        }
        public static void EndScrollView() { EndScrollView(true); }
        internal static void EndScrollView(bool handleScrollWheel)
        {
            GUILayoutUtility.EndLayoutGroup();
            GUI.EndScrollView(handleScrollWheel);
        }

        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, string text, params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, GUIContent.Temp(text), GUI.skin.window, options);
        }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, Texture image, params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, GUIContent.Temp(image), GUI.skin.window, options);
        }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, GUIContent content, params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, content, GUI.skin.window, options);
        }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, string text, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, GUIContent.Temp(text), style, options);
        }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, content, style, options);
        }
        // A window whose function is laid out: it keeps the rect's width while its content stretches,
        // and takes its content's height. The options bound its size as they bound any group's.
        static Rect DoWindow(int id, Rect screenRect, GUI.WindowFunction func, GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            GUI.LayoutedWindow window = new GUI.LayoutedWindow(func, options);
            return GUI.DoWindow(id, screenRect, window.DoWindow, content, style, GUI.skin, false);
        }

        public static GUILayoutOption Width(float width) { return new GUILayoutOption(GUILayoutOption.Type.fixedWidth, width); }
        public static GUILayoutOption MinWidth(float minWidth) { return new GUILayoutOption(GUILayoutOption.Type.minWidth, minWidth); }
        public static GUILayoutOption MaxWidth(float maxWidth) { return new GUILayoutOption(GUILayoutOption.Type.maxWidth, maxWidth); }
        public static GUILayoutOption Height(float height) { return new GUILayoutOption(GUILayoutOption.Type.fixedHeight, height); }
        public static GUILayoutOption MinHeight(float minHeight) { return new GUILayoutOption(GUILayoutOption.Type.minHeight, minHeight); }
        public static GUILayoutOption MaxHeight(float maxHeight) { return new GUILayoutOption(GUILayoutOption.Type.maxHeight, maxHeight); }
        public static GUILayoutOption ExpandWidth(bool expand) { return new GUILayoutOption(GUILayoutOption.Type.stretchWidth, expand ? 1 : 0); }
        public static GUILayoutOption ExpandHeight(bool expand) { return new GUILayoutOption(GUILayoutOption.Type.stretchHeight, expand ? 1 : 0); }
    }
}
