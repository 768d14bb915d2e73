using System.Collections.Generic;

namespace ZanthEngine
{
    // How GUI.DrawTexture fits an image into a rect of another shape.
    public enum ScaleMode
    {
        StretchToFill = 0,
        ScaleAndCrop = 1,
        ScaleToFit = 2,
    }

    // The controls written over the control ids, the hot and keyboard controls, the styles'
    // measuring and drawing and the clip stack. Each control handles the current event for its own
    // id (Event.GetTypeForControl) and draws itself in its style on repaint.
    public partial class GUI
    {
        static readonly int s_RepeatButtonHash = "repeatButton".GetHashCode();
        static readonly int s_TextFieldHash = "TextField".GetHashCode();
        static readonly int s_PasswordFieldHash = "PasswordField".GetHashCode();
        static readonly int s_SliderHash = "Slider".GetHashCode();
        static readonly int s_ScrollbarHash = "Scrollbar".GetHashCode();
        static readonly int s_ScrollerButtonHash = "ScrollerButton".GetHashCode();
        static readonly int s_ScrollViewHash = "scrollView".GetHashCode();
        static readonly int s_BeginGroupHash = "BeginGroup".GetHashCode();
        static readonly int s_ButtonGridHash = "ButtonGrid".GetHashCode();

        // The amount a scrollbar's arrow button moves it, and a wheel notch a scroll view.
        const float kScrollerButtonStep = 10;
        const float kScrollWheelStep = 20;

        static readonly List<ScrollViewState> s_ScrollViewStates = new List<ScrollViewState>();

        // A range given either way round.
        static float Clamp(float value, float low, float high)
        {
            return Mathf.Clamp(value, Mathf.Min(low, high), Mathf.Max(low, high));
        }

        public static bool RepeatButton(Rect position, string text) { return DoRepeatButton(position, GUIContent.Temp(text), skin.button); }
        public static bool RepeatButton(Rect position, Texture image) { return DoRepeatButton(position, GUIContent.Temp(image), skin.button); }
        public static bool RepeatButton(Rect position, GUIContent content) { return DoRepeatButton(position, content, skin.button); }
        public static bool RepeatButton(Rect position, string text, GUIStyle style) { return DoRepeatButton(position, GUIContent.Temp(text), style); }
        public static bool RepeatButton(Rect position, Texture image, GUIStyle style) { return DoRepeatButton(position, GUIContent.Temp(image), style); }
        public static bool RepeatButton(Rect position, GUIContent content, GUIStyle style) { return DoRepeatButton(position, content, style); }

        // True in every repaint while the button is held with the mouse over it, and at its release
        // over it.
        static bool DoRepeatButton(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_RepeatButtonHash, FocusType.Native, position);
            Event e = Event.current;
            EventType type = e.GetTypeForControl(id);
            if (type != EventType.Repaint)
                return ButtonMouse(position, id, e, type);
            style.Draw(position, content, id);
            return id == GUIUtility.hotControl && position.Contains(e.mousePosition);
        }

        // The mouse's part of a button with that id: a press over it makes it the hot control, a drag
        // while it is hot is its own, and the release ends it; true for a release over it.
        static bool ButtonMouse(Rect position, int id, Event e, EventType type)
        {
            switch (type)
            {
                case EventType.MouseDown:
                    if (position.Contains(e.mousePosition))
                    {
                        GUIUtility.hotControl = id;
                        e.Use();
                    }
                    break;
                case EventType.MouseDrag:
                    if (GUIUtility.hotControl == id)
                        e.Use();
                    break;
                case EventType.MouseUp:
                    if (GUIUtility.hotControl != id)
                        break;
                    GUIUtility.hotControl = 0;
                    e.Use();
                    return position.Contains(e.mousePosition);
            }
            return false;
        }

        public static string TextField(Rect position, string text) { return TextField(position, text, -1, skin.textField); }
        public static string TextField(Rect position, string text, int maxLength) { return TextField(position, text, maxLength, skin.textField); }
        public static string TextField(Rect position, string text, GUIStyle style) { return TextField(position, text, -1, style); }
        public static string TextField(Rect position, string text, int maxLength, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_TextFieldHash, FocusType.Keyboard, position);
            return DoTextField(position, id, text, false, maxLength, style, false, '*');
        }

        public static string PasswordField(Rect position, string password, char maskChar) { return PasswordField(position, password, maskChar, -1, skin.textField); }
        public static string PasswordField(Rect position, string password, char maskChar, int maxLength) { return PasswordField(position, password, maskChar, maxLength, skin.textField); }
        public static string PasswordField(Rect position, string password, char maskChar, GUIStyle style) { return PasswordField(position, password, maskChar, -1, style); }
        public static string PasswordField(Rect position, string password, char maskChar, int maxLength, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_PasswordFieldHash, FocusType.Keyboard, position);
            return DoTextField(position, id, password, false, maxLength, style, true, maskChar);
        }

        public static string TextArea(Rect position, string text) { return TextArea(position, text, -1, skin.textArea); }
        public static string TextArea(Rect position, string text, int maxLength) { return TextArea(position, text, maxLength, skin.textArea); }
        public static string TextArea(Rect position, string text, GUIStyle style) { return TextArea(position, text, -1, style); }
        public static string TextArea(Rect position, string text, int maxLength, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_TextFieldHash, FocusType.Keyboard, position);
            return DoTextField(position, id, text, true, maxLength, style, false, '*');
        }

        // A text field: a click gives it the keyboard and places the cursor (with Shift, the
        // selection's end), a drag selects, and while it has the keyboard it takes the keys its
        // editor handles and tells the input manager so in every repaint. A maximum length below 0
        // is none. The text as edited is returned; GUI.changed tells that it was.
        internal static string DoTextField(Rect position, int id, string text, bool multiline, int maxLength, GUIStyle style,
                                           bool password, char maskChar)
        {
            TextEditor editor = (TextEditor)GUIUtility.GetStateObject(typeof(TextEditor), id);
            editor.Prepare(text, position, style, multiline, password, maskChar, id);
            editor.DetectFocusChange(id != -1 && GUIUtility.keyboardControl == id);
            Event e = Event.current;
            bool edited = false;
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (!position.Contains(e.mousePosition))
                        break;
                    GUIUtility.hotControl = id;
                    GUIUtility.keyboardControl = id;
                    editor.TakeFocusByMouse();
                    if (e.shift)
                        editor.SelectToPosition(e.mousePosition);
                    else
                        editor.MoveCursorToPosition(e.mousePosition);
                    editor.UpdateScrollOffset();
                    e.Use();
                    break;
                case EventType.MouseDrag:
                    if (GUIUtility.hotControl != id)
                        break;
                    editor.SelectToPosition(e.mousePosition);
                    editor.UpdateScrollOffset();
                    e.Use();
                    break;
                case EventType.MouseUp:
                    if (GUIUtility.hotControl != id)
                        break;
                    GUIUtility.hotControl = 0;
                    e.Use();
                    break;
                case EventType.KeyDown:
                    if (GUIUtility.keyboardControl != id)
                        break;
                    if (editor.HandleKeyEvent(e, maxLength, out edited))
                    {
                        editor.UpdateScrollOffset();
                        e.Use();
                    }
                    break;
                case EventType.Repaint:
                    if (GUIUtility.keyboardControl == id)
                    {
                        GUIUtility.set_textFieldInput(true);
                        bool inside = position.Contains(e.mousePosition);
                        int hot = GUIUtility.hotControl;
                        editor.DrawFocused(inside && GUIClip.enabled && (hot == 0 || hot == id), inside && hot == id);
                    }
                    else
                        style.Draw(position, editor.shownContent, id);
                    break;
            }
            if (edited)
                changed = true;
            return editor.text;
        }

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
        {
            return HorizontalSlider(position, value, leftValue, rightValue, skin.horizontalSlider, skin.horizontalSliderThumb);
        }
        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb)
        {
            return DoSlider(position, value, 0, leftValue, rightValue, slider, thumb, true, GUIUtility.GetControlID(s_SliderHash, FocusType.Native, position));
        }
        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue)
        {
            return VerticalSlider(position, value, topValue, bottomValue, skin.verticalSlider, skin.verticalSliderThumb);
        }
        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue, GUIStyle slider, GUIStyle thumb)
        {
            return DoSlider(position, value, 0, topValue, bottomValue, slider, thumb, false, GUIUtility.GetControlID(s_SliderHash, FocusType.Native, position));
        }

        // A thumb on a track from `start` to `end` (either way round). The track is the rect less the
        // slider style's padding; the thumb is as long as its style's fixed size (else its padding)
        // for a slider, and the shown part of the range for a scrollbar (`size` above 0), whose value
        // then stops `size` short of the end. Dragging the thumb moves the value by the same part of
        // the range as of the track; a click on the track puts a slider's thumb there and moves a
        // scrollbar by a page towards it. The value is held within the range at both ends.
        internal static float DoSlider(Rect position, float value, float size, float start, float end, GUIStyle slider, GUIStyle thumb,
                                       bool horizontal, int id)
        {
            float last = size != 0 && Mathf.Abs(end - start) > size ? end - System.Math.Sign(end - start) * size : size != 0 ? start : end;
            value = Clamp(value, start, last);
            float given = value;
            Rect track = slider.padding.Remove(position);
            float trackStart = horizontal ? track.x : track.y;
            float trackLength = horizontal ? track.width : track.height;
            float ownLength = horizontal ? (thumb.fixedWidth != 0 ? thumb.fixedWidth : thumb.padding.horizontal)
                                         : (thumb.fixedHeight != 0 ? thumb.fixedHeight : thumb.padding.vertical);
            float thumbLength = size != 0 && end != start ? Mathf.Max(trackLength * size / Mathf.Abs(end - start), ownLength) : ownLength;
            thumbLength = Mathf.Max(0, Mathf.Min(thumbLength, trackLength));
            float travel = trackLength - thumbLength;
            float span = last - start;
            float thumbAt = trackStart + (span != 0 && travel > 0 ? (value - start) / span * travel : 0);

            Event e = Event.current;
            float mouse = horizontal ? e.mousePosition.x : e.mousePosition.y;
            SliderState state = (SliderState)GUIUtility.GetStateObject(typeof(SliderState), id);
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (!position.Contains(e.mousePosition))
                        break;
                    GUIUtility.hotControl = id;
                    e.Use();
                    if (mouse >= thumbAt && mouse < thumbAt + thumbLength)
                        state.isDragging = true;
                    else if (size != 0)
                    {
                        state.isDragging = false;
                        value = Clamp(value + (mouse < thumbAt ? -1 : 1) * System.Math.Sign(end - start) * size, start, last);
                    }
                    else
                    {
                        state.isDragging = true;
                        value = ValueAtThumb(mouse - thumbLength * 0.5f, trackStart, travel, start, span, last);
                    }
                    state.dragStartPos = mouse;
                    state.dragStartValue = value;
                    break;
                case EventType.MouseDrag:
                    if (GUIUtility.hotControl != id)
                        break;
                    e.Use();
                    if (state.isDragging && travel > 0)
                        value = Clamp(state.dragStartValue + (mouse - state.dragStartPos) / travel * span, start, last);
                    break;
                case EventType.MouseUp:
                    if (GUIUtility.hotControl != id)
                        break;
                    GUIUtility.hotControl = 0;
                    e.Use();
                    break;
                case EventType.Repaint:
                    slider.Draw(position, GUIContent.none, id);
                    Rect thumbRect = horizontal ? new Rect(thumbAt, track.y, thumbLength, track.height) : new Rect(track.x, thumbAt, track.width, thumbLength);
                    thumb.Draw(thumbRect, GUIContent.none, id);
                    break;
            }
            if (value != given)
                changed = true;
            return value;
        }

        static float ValueAtThumb(float thumbAt, float trackStart, float travel, float start, float span, float last)
        {
            if (travel <= 0)
                return start;
            return Clamp(start + (thumbAt - trackStart) / travel * span, start, last);
        }

        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue)
        {
            return HorizontalScrollbar(position, value, size, leftValue, rightValue, skin.horizontalScrollbar);
        }
        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle style)
        {
            return DoScrollbar(position, value, size, leftValue, rightValue, style, true);
        }
        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue)
        {
            return VerticalScrollbar(position, value, size, topValue, bottomValue, skin.verticalScrollbar);
        }
        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle style)
        {
            return DoScrollbar(position, value, size, topValue, bottomValue, style, false);
        }

        // A scrollbar: its arrow buttons at the ends (as long as their styles' fixed size; none
        // without one) step it, and the slider between them takes the rest. The thumb and the buttons
        // are the current skin's (plain without a skin, as a player without the skin's script class
        // runs).
        static float DoScrollbar(Rect position, float value, float size, float start, float end, GUIStyle style, bool horizontal)
        {
            int id = GUIUtility.GetControlID(s_ScrollbarHash, FocusType.Passive, position);
            GUISkin current = skin;
            GUIStyle thumb = current == null ? GUIStyle.none : horizontal ? current.horizontalScrollbarThumb : current.verticalScrollbarThumb;
            GUIStyle decrease = current == null ? GUIStyle.none : horizontal ? current.horizontalScrollbarLeftButton : current.verticalScrollbarUpButton;
            GUIStyle increase = current == null ? GUIStyle.none : horizontal ? current.horizontalScrollbarRightButton : current.verticalScrollbarDownButton;
            float before = horizontal ? decrease.fixedWidth : decrease.fixedHeight;
            float after = horizontal ? increase.fixedWidth : increase.fixedHeight;
            Rect decreaseRect = horizontal ? new Rect(position.x, position.y, before, position.height) : new Rect(position.x, position.y, position.width, before);
            Rect increaseRect = horizontal ? new Rect(position.xMax - after, position.y, after, position.height)
                                           : new Rect(position.x, position.yMax - after, position.width, after);
            Rect bar = horizontal ? new Rect(position.x + before, position.y, position.width - before - after, position.height)
                                  : new Rect(position.x, position.y + before, position.width, position.height - before - after);
            float direction = System.Math.Sign(end - start);
            if (before > 0 && ScrollerButton(decreaseRect, decrease))
                value -= kScrollerButtonStep * direction;
            if (after > 0 && ScrollerButton(increaseRect, increase))
                value += kScrollerButtonStep * direction;
            return DoSlider(bar, value, size, start, end, style, thumb, horizontal, id);
        }

        // An arrow button steps its scrollbar once, at the press.
        static bool ScrollerButton(Rect position, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_ScrollerButtonHash, FocusType.Passive, position);
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (!position.Contains(e.mousePosition))
                        return false;
                    GUIUtility.hotControl = id;
                    e.Use();
                    changed = true;
                    return true;
                case EventType.MouseUp:
                    if (GUIUtility.hotControl == id)
                    {
                        GUIUtility.hotControl = 0;
                        e.Use();
                    }
                    break;
                case EventType.Repaint:
                    style.Draw(position, GUIContent.none, id);
                    break;
            }
            return false;
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, skin.horizontalScrollbar, skin.verticalScrollbar, skin.scrollView);
        }
        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, skin.horizontalScrollbar,
                                   skin.verticalScrollbar, skin.scrollView);
        }
        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, horizontalScrollbar, verticalScrollbar, skin.scrollView);
        }
        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar,
                                   verticalScrollbar, skin.scrollView);
        }

        // A view of `viewRect` through `position`: a scrollbar (with its style's fixed thickness and
        // its margin towards the view) takes room at the bottom or the right for each side the view
        // overflows or the caller always wants one, and the view clips its content, shifted by the
        // scroll position. The position is held between 0 and the overflow. Each call needs its
        // EndScrollView.
        internal static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal,
                                                bool alwaysShowVertical, GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar, GUIStyle background)
        {
            int id = GUIUtility.GetControlID(s_ScrollViewHash, FocusType.Passive);
            ScrollViewState state = (ScrollViewState)GUIUtility.GetStateObject(typeof(ScrollViewState), id);
            if (state.apply)
            {
                scrollPosition = state.scrollPosition;
                state.apply = false;
            }
            // A layout event knows no rects yet (a layout scroll view has none before it): the
            // position stays as given until an event that does.
            if (Event.current.type == EventType.Layout)
            {
                state.position = position;
                state.scrollPosition = scrollPosition;
                s_ScrollViewStates.Add(state);
                GUIClip.Push(position, Vector2.zero, Vector2.zero, false);
                return scrollPosition;
            }
            float barHeight = horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
            float barWidth = verticalScrollbar.fixedWidth + verticalScrollbar.margin.left;
            Rect clip = position;
            bool needsHorizontal = alwaysShowHorizontal || viewRect.width > clip.width;
            if (needsHorizontal)
                clip.height -= barHeight;
            bool needsVertical = alwaysShowVertical || viewRect.height > clip.height;
            if (needsVertical)
            {
                clip.width -= barWidth;
                if (!needsHorizontal && viewRect.width > clip.width)
                {
                    needsHorizontal = true;
                    clip.height -= barHeight;
                }
            }

            if (Event.current.type == EventType.Repaint && background != GUIStyle.none)
                background.Draw(position, false, false, false, false);
            if (needsHorizontal)
                scrollPosition.x = HorizontalScrollbar(new Rect(position.x, position.y + clip.height + horizontalScrollbar.margin.top, clip.width,
                                                                horizontalScrollbar.fixedHeight),
                                                       scrollPosition.x, Mathf.Min(clip.width, viewRect.width), 0, viewRect.width, horizontalScrollbar);
            else
                scrollPosition.x = 0;
            if (needsVertical)
                scrollPosition.y = VerticalScrollbar(new Rect(position.x + clip.width + verticalScrollbar.margin.left, position.y, verticalScrollbar.fixedWidth,
                                                              clip.height),
                                                     scrollPosition.y, Mathf.Min(clip.height, viewRect.height), 0, viewRect.height, verticalScrollbar);
            else
                scrollPosition.y = 0;

            state.position = position;
            state.scrollPosition = scrollPosition;
            s_ScrollViewStates.Add(state);
            Vector2 offset = new Vector2(Mathf.Floor(-scrollPosition.x - viewRect.x + 0.5f), Mathf.Floor(-scrollPosition.y - viewRect.y + 0.5f));
            GUIClip.Push(clip, offset, Vector2.zero, false);
            return scrollPosition;
        }

        public static void EndScrollView() { EndScrollView(true); }

        // A wheel turned over the view scrolls it; the next BeginScrollView returns the new position,
        // which its bars hold within the content.
        public static void EndScrollView(bool handleScrollWheel)
        {
            if (s_ScrollViewStates.Count == 0)
            {
                Debug.LogError("GUI.EndScrollView: no scroll view was begun.");
                return;
            }
            ScrollViewState state = s_ScrollViewStates[s_ScrollViewStates.Count - 1];
            s_ScrollViewStates.RemoveAt(s_ScrollViewStates.Count - 1);
            GUIClip.Pop();
            Event e = Event.current;
            if (!handleScrollWheel || e.type != EventType.ScrollWheel || !state.position.Contains(e.mousePosition))
                return;
            state.scrollPosition += e.delta * kScrollWheelStep;
            state.apply = true;
            e.Use();
        }

        // A scroll view left open by an OnGUI that ended is forgotten with it.
        internal static void Internal_ClearScrollViews() { s_ScrollViewStates.Clear(); }

        public static void BeginGroup(Rect position) { BeginGroup(position, GUIContent.none, GUIStyle.none); }
        public static void BeginGroup(Rect position, string text) { BeginGroup(position, GUIContent.Temp(text), GUIStyle.none); }
        public static void BeginGroup(Rect position, Texture image) { BeginGroup(position, GUIContent.Temp(image), GUIStyle.none); }
        public static void BeginGroup(Rect position, GUIContent content) { BeginGroup(position, content, GUIStyle.none); }
        public static void BeginGroup(Rect position, GUIStyle style) { BeginGroup(position, GUIContent.none, style); }
        public static void BeginGroup(Rect position, string text, GUIStyle style) { BeginGroup(position, GUIContent.Temp(text), style); }
        public static void BeginGroup(Rect position, Texture image, GUIStyle style) { BeginGroup(position, GUIContent.Temp(image), style); }

        // Controls after it lie from the group's corner and are clipped to it, until EndGroup. A group
        // with a look draws it, and counts as GUI under the mouse.
        public static void BeginGroup(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(s_BeginGroupHash, FocusType.Passive);
            if (content != GUIContent.none || style != GUIStyle.none)
            {
                if (Event.current.type == EventType.Repaint)
                    style.Draw(position, content, id);
                else if (position.Contains(Event.current.mousePosition))
                    GUIUtility.set_mouseUsed(true);
            }
            GUIClip.Push(position, Vector2.zero, Vector2.zero, false);
        }

        public static void EndGroup() { GUIClip.Pop(); }

        public static int Toolbar(Rect position, int selected, string[] texts) { return Toolbar(position, selected, GUIContent.Temp(texts), skin.button); }
        public static int Toolbar(Rect position, int selected, Texture[] images) { return Toolbar(position, selected, GUIContent.Temp(images), skin.button); }
        public static int Toolbar(Rect position, int selected, GUIContent[] contents) { return Toolbar(position, selected, contents, skin.button); }
        public static int Toolbar(Rect position, int selected, string[] texts, GUIStyle style) { return Toolbar(position, selected, GUIContent.Temp(texts), style); }
        public static int Toolbar(Rect position, int selected, Texture[] images, GUIStyle style) { return Toolbar(position, selected, GUIContent.Temp(images), style); }
        // One row of buttons, the selected one on.
        public static int Toolbar(Rect position, int selected, GUIContent[] contents, GUIStyle style)
        {
            return DoButtonGrid(position, selected, contents, contents != null ? contents.Length : 0, style);
        }

        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount) { return SelectionGrid(position, selected, GUIContent.Temp(texts), xCount, skin.button); }
        public static int SelectionGrid(Rect position, int selected, Texture[] images, int xCount) { return SelectionGrid(position, selected, GUIContent.Temp(images), xCount, skin.button); }
        public static int SelectionGrid(Rect position, int selected, GUIContent[] contents, int xCount) { return SelectionGrid(position, selected, contents, xCount, skin.button); }
        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount, GUIStyle style) { return SelectionGrid(position, selected, GUIContent.Temp(texts), xCount, style); }
        public static int SelectionGrid(Rect position, int selected, Texture[] images, int xCount, GUIStyle style) { return SelectionGrid(position, selected, GUIContent.Temp(images), xCount, style); }
        // Buttons in rows of `xCount`, the selected one on.
        public static int SelectionGrid(Rect position, int selected, GUIContent[] contents, int xCount, GUIStyle style)
        {
            return DoButtonGrid(position, selected, contents, xCount, style);
        }

        // The rect split into equal cells, row by row; a click on a cell selects it.
        static int DoButtonGrid(Rect position, int selected, GUIContent[] contents, int xCount, GUIStyle style)
        {
            int count = contents != null ? contents.Length : 0;
            if (count == 0)
                return selected;
            if (xCount <= 0)
            {
                Debug.LogWarning("GUI.SelectionGrid: xCount is " + xCount + "; a grid needs at least one cell to a row.");
                return selected;
            }
            int rows = (count + xCount - 1) / xCount;
            float cellWidth = position.width / xCount;
            float cellHeight = position.height / rows;
            for (int i = 0; i < count; ++i)
            {
                Rect cell = new Rect(position.x + (i % xCount) * cellWidth, position.y + (i / xCount) * cellHeight, cellWidth, cellHeight);
                int id = GUIUtility.GetControlID(s_ButtonGridHash, FocusType.Native, cell);
                if (DoGridCell(cell, id, contents[i] ?? GUIContent.none, style, i == selected) && i != selected)
                {
                    selected = i;
                    changed = true;
                }
            }
            return selected;
        }

        static bool DoGridCell(Rect cell, int id, GUIContent content, GUIStyle style, bool on)
        {
            Event e = Event.current;
            EventType type = e.GetTypeForControl(id);
            if (type != EventType.Repaint)
                return ButtonMouse(cell, id, e, type);
            style.Draw(cell, content, id, on);
            return false;
        }

        public static void DrawTexture(Rect position, Texture image) { DrawTexture(position, image, ScaleMode.StretchToFill, true, 0); }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode) { DrawTexture(position, image, scaleMode, true, 0); }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend) { DrawTexture(position, image, scaleMode, alphaBlend, 0); }

        // The image in GUI.color on repaint, blended with what lies under it or copied over it, in the
        // clip of the current group; an aspect of 0 is the image's own.
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend, float imageAspect)
        {
            if (Event.current == null || Event.current.type != EventType.Repaint)
                return;
            Material material = alphaBlend ? get_blendMaterial() : get_blitMaterial();
            Rect source = new Rect(0, 0, 1, 1);
            Rect screen = position;
            if (image != null && position.width > 0 && position.height > 0)
            {
                if (imageAspect == 0)
                    imageAspect = image.height > 0 ? (float)image.width / image.height : 1;
                FitImage(position, scaleMode, imageAspect, ref screen, ref source);
            }
            // A missing image is reported by the drawing itself.
            Graphics.DrawTexture(screen, image, source, 0, 0, 0, 0, color, material);
        }

        static void FitImage(Rect position, ScaleMode scaleMode, float imageAspect, ref Rect screen, ref Rect source)
        {
            float rectAspect = position.width / position.height;
            // The image's share of the rect along the side where it is the narrower of the two.
            bool wider = rectAspect > imageAspect;
            float share = wider ? imageAspect / rectAspect : rectAspect / imageAspect;
            if (scaleMode == ScaleMode.ScaleAndCrop)
                source = wider ? new Rect(0, (1 - share) * 0.5f, 1, share) : new Rect((1 - share) * 0.5f, 0, share, 1);
            else if (scaleMode == ScaleMode.ScaleToFit)
                screen = wider ? new Rect(position.x + position.width * (1 - share) * 0.5f, position.y, position.width * share, position.height)
                               : new Rect(position.x, position.y + position.height * (1 - share) * 0.5f, position.width, position.height * share);
        }

        // The window function of GUILayout.Window, with the options its layout keeps to.
        internal sealed class LayoutedWindow
        {
            readonly WindowFunction m_Function;
            internal readonly GUILayoutOption[] options;

            internal LayoutedWindow(WindowFunction function, GUILayoutOption[] layoutOptions)
            {
                m_Function = function;
                options = layoutOptions;
            }

            internal void DoWindow(int windowID)
            {
                if (m_Function != null)
                    m_Function(windowID);
            }
        }
    }
}
