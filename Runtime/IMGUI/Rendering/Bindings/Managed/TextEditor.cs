namespace ZanthEngine
{
    // The editing state of one text field, kept between events as the state object of its control
    // id (GUIUtility.GetStateObject): the text, the cursor and the selection's other end, and how far
    // the field's content is scrolled to keep the cursor in view. The text between cursorIndex and
    // selectIndex is selected; the two are equal when nothing is.
    public class TextEditor
    {
        public string text = "";
        public int cursorIndex;
        public int selectIndex;
        public Rect position;
        public GUIStyle style = GUIStyle.none;
        public bool multiline;
        public int controlID;
        public Vector2 scrollOffset;
        public bool isPasswordField;

        // The cursor and the selection as drawn: the cursor white, the selection light blue under
        // the text.
        static readonly Color s_CursorColor = new Color(1, 1, 1, 1);
        static readonly Color s_SelectionColor = new Color(0.4f, 0.6f, 1, 1);

        // The content shown: the text, or one mask character for each of a password's.
        readonly GUIContent m_Shown = new GUIContent();
        char m_MaskChar = '*';
        bool m_HasFocus;

        public bool hasSelection { get { return cursorIndex != selectIndex; } }

        public string SelectedText
        {
            get
            {
                int low = Mathf.Min(cursorIndex, selectIndex);
                return text.Substring(low, Mathf.Abs(cursorIndex - selectIndex));
            }
        }

        internal GUIContent shownContent
        {
            get
            {
                m_Shown.text = isPasswordField ? new string(m_MaskChar, text.Length) : text;
                return m_Shown;
            }
        }

        // Every event starts with the field's current values; a text the script changed meanwhile
        // keeps the cursor and selection inside it.
        internal void Prepare(string fieldText, Rect fieldPosition, GUIStyle fieldStyle, bool isMultiline, bool password, char maskChar, int id)
        {
            text = fieldText ?? "";
            position = fieldPosition;
            style = fieldStyle ?? GUIStyle.none;
            multiline = isMultiline;
            isPasswordField = password;
            m_MaskChar = maskChar;
            controlID = id;
            ClampIndices();
        }

        void ClampIndices()
        {
            cursorIndex = Mathf.Max(0, Mathf.Min(cursorIndex, text.Length));
            selectIndex = Mathf.Max(0, Mathf.Min(selectIndex, text.Length));
        }

        // Notes whether the field has the keyboard: focus that came by Tab or FocusControl selects
        // the whole text (a field clicked into has placed its cursor already), and focus lost drops
        // the scrolling.
        internal void DetectFocusChange(bool hasFocus)
        {
            if (hasFocus == m_HasFocus)
                return;
            m_HasFocus = hasFocus;
            if (hasFocus)
                SelectAll();
            else
                scrollOffset = Vector2.zero;
        }

        // Focus taken by a click: the click places the cursor.
        internal void TakeFocusByMouse() { m_HasFocus = true; }

        public void SelectAll()
        {
            selectIndex = 0;
            cursorIndex = text.Length;
        }

        public void SelectNone() { selectIndex = cursorIndex; }

        public void MoveLeft() { cursorIndex = selectIndex = hasSelection ? Mathf.Min(cursorIndex, selectIndex) : Mathf.Max(0, cursorIndex - 1); }
        public void MoveRight() { cursorIndex = selectIndex = hasSelection ? Mathf.Max(cursorIndex, selectIndex) : Mathf.Min(text.Length, cursorIndex + 1); }
        public void SelectLeft() { cursorIndex = Mathf.Max(0, cursorIndex - 1); }
        public void SelectRight() { cursorIndex = Mathf.Min(text.Length, cursorIndex + 1); }
        public void MoveTextStart() { cursorIndex = selectIndex = 0; }
        public void MoveTextEnd() { cursorIndex = selectIndex = text.Length; }
        public void SelectTextStart() { cursorIndex = 0; }
        public void SelectTextEnd() { cursorIndex = text.Length; }
        public void MoveLineStart() { cursorIndex = selectIndex = LineStart(); }
        public void MoveLineEnd() { cursorIndex = selectIndex = LineEnd(); }
        public void SelectLineStart() { cursorIndex = LineStart(); }
        public void SelectLineEnd() { cursorIndex = LineEnd(); }
        public void MoveUp() { cursorIndex = selectIndex = LineAbove(); }
        public void MoveDown() { cursorIndex = selectIndex = LineBelow(); }
        public void SelectUp() { cursorIndex = LineAbove(); }
        public void SelectDown() { cursorIndex = LineBelow(); }

        int LineStart()
        {
            if (!multiline || cursorIndex == 0)
                return 0;
            int newline = text.LastIndexOf('\n', cursorIndex - 1);
            return newline + 1;
        }

        int LineEnd()
        {
            if (!multiline)
                return text.Length;
            int newline = text.IndexOf('\n', cursorIndex);
            return newline < 0 ? text.Length : newline;
        }

        // The index under the point half a line above or below the cursor: the same column of the
        // neighbouring line, as the style lays the text out.
        int LineAbove()
        {
            if (!multiline)
                return 0;
            Vector2 at = style.GetCursorPixelPosition(position, shownContent, cursorIndex);
            at.y -= style.lineHeight * 0.5f;
            return style.GetCursorStringIndex(position, shownContent, at);
        }

        int LineBelow()
        {
            if (!multiline)
                return text.Length;
            Vector2 at = style.GetCursorPixelPosition(position, shownContent, cursorIndex);
            at.y += style.lineHeight * 1.5f;
            return style.GetCursorStringIndex(position, shownContent, at);
        }

        public bool DeleteSelection()
        {
            if (!hasSelection)
                return false;
            int low = Mathf.Min(cursorIndex, selectIndex);
            text = text.Remove(low, Mathf.Abs(cursorIndex - selectIndex));
            cursorIndex = selectIndex = low;
            return true;
        }

        public bool Backspace()
        {
            if (hasSelection)
                return DeleteSelection();
            if (cursorIndex == 0)
                return false;
            text = text.Remove(cursorIndex - 1, 1);
            cursorIndex = selectIndex = cursorIndex - 1;
            return true;
        }

        public bool Delete()
        {
            if (hasSelection)
                return DeleteSelection();
            if (cursorIndex >= text.Length)
                return false;
            text = text.Remove(cursorIndex, 1);
            return true;
        }

        public void Insert(char c) { ReplaceSelection(c.ToString(), -1); }
        public void ReplaceSelection(string replacement) { ReplaceSelection(replacement, -1); }

        // The selection replaced by as much of the replacement as the field's maximum length leaves
        // room for (all of it without a maximum); false when nothing changed.
        internal bool ReplaceSelection(string replacement, int maxLength)
        {
            int low = Mathf.Min(cursorIndex, selectIndex);
            int selected = Mathf.Abs(cursorIndex - selectIndex);
            if (maxLength >= 0)
            {
                int room = Mathf.Max(0, maxLength - (text.Length - selected));
                if (replacement.Length > room)
                {
                    // What is typed into a full field changes nothing, not even the selection.
                    if (room == 0)
                        return false;
                    replacement = replacement.Substring(0, room);
                }
            }
            if (replacement.Length == 0 && selected == 0)
                return false;
            text = text.Remove(low, selected).Insert(low, replacement);
            cursorIndex = selectIndex = low + replacement.Length;
            return true;
        }

        // A password never leaves its field: copy and cut do nothing there.
        public void Copy()
        {
            if (hasSelection && !isPasswordField)
                GUIUtility.systemCopyBuffer = SelectedText;
        }

        public bool Cut()
        {
            if (isPasswordField)
                return false;
            Copy();
            return DeleteSelection();
        }

        public bool Paste() { return Paste(-1); }

        // A single-line field takes the pasted text without its line breaks.
        internal bool Paste(int maxLength)
        {
            string pasted = GUIUtility.systemCopyBuffer ?? "";
            if (!multiline)
                pasted = pasted.Replace("\r", "").Replace("\n", "");
            return pasted.Length > 0 && ReplaceSelection(pasted, maxLength);
        }

        // The index under a point of the field; the point as the field shows it, scrolled.
        int IndexAt(Vector2 point)
        {
            point.x += scrollOffset.x;
            point.y += scrollOffset.y;
            return style.GetCursorStringIndex(position, shownContent, point);
        }

        public void MoveCursorToPosition(Vector2 point) { cursorIndex = selectIndex = IndexAt(point); }
        public void SelectToPosition(Vector2 point) { cursorIndex = IndexAt(point); }

        // A key pressed while the field has the keyboard: true when the field took it (the event is
        // then used), with `edited` telling whether the text changed. Tab (which moves the keyboard
        // focus), Enter in a single-line field and keys without a character are left to others.
        internal bool HandleKeyEvent(Event e, int maxLength, out bool edited)
        {
            edited = false;
            bool shift = e.shift;
            bool control = e.control || (e.modifiers & EventModifiers.Command) != 0;
            switch (e.keyCode)
            {
                case KeyCode.LeftArrow: if (shift) SelectLeft(); else MoveLeft(); return true;
                case KeyCode.RightArrow: if (shift) SelectRight(); else MoveRight(); return true;
                case KeyCode.UpArrow: if (shift) SelectUp(); else MoveUp(); return true;
                case KeyCode.DownArrow: if (shift) SelectDown(); else MoveDown(); return true;
                case KeyCode.Home:
                    if (control) { if (shift) SelectTextStart(); else MoveTextStart(); }
                    else if (shift) SelectLineStart();
                    else MoveLineStart();
                    return true;
                case KeyCode.End:
                    if (control) { if (shift) SelectTextEnd(); else MoveTextEnd(); }
                    else if (shift) SelectLineEnd();
                    else MoveLineEnd();
                    return true;
                case KeyCode.Backspace: edited = Backspace(); return true;
                case KeyCode.Delete: edited = Delete(); return true;
            }
            if (control)
            {
                switch (e.keyCode)
                {
                    case KeyCode.A: SelectAll(); return true;
                    case KeyCode.C: Copy(); return true;
                    case KeyCode.X: edited = Cut(); return true;
                    case KeyCode.V: edited = Paste(maxLength); return true;
                }
                return false;
            }
            char c = e.character;
            if (c == '\t' || (c == '\n' && !multiline) || (c < ' ' && c != '\n'))
                return false;
            edited = ReplaceSelection(c.ToString(), maxLength);
            return true;
        }

        // Scrolls the content so that the cursor stays inside the field's padded rect, and back to
        // the start when the text fits.
        internal void UpdateScrollOffset()
        {
            Rect inner = style.padding.Remove(position);
            Vector2 cursor = style.GetCursorPixelPosition(position, shownContent, cursorIndex);
            scrollOffset.x = ScrollToShow(scrollOffset.x, cursor.x, cursor.x, inner.x, inner.width);
            scrollOffset.y = multiline ? ScrollToShow(scrollOffset.y, cursor.y, cursor.y + style.lineHeight, inner.y, inner.height) : 0;
        }

        static float ScrollToShow(float scroll, float low, float high, float start, float length)
        {
            if (high - scroll > start + length)
                scroll = high - (start + length);
            if (low - scroll < start)
                scroll = low - start;
            return Mathf.Max(0, scroll);
        }

        // The field as it shows while it has the keyboard: its focused look, the selection (or the
        // cursor) under the text, the content scrolled by the offset and still clipped to the field.
        internal void DrawFocused(bool isHover, bool isActive)
        {
            Vector2 contentOffset = style.contentOffset;
            style.contentOffset = contentOffset - scrollOffset;
            style.Internal_clipOffset = scrollOffset;
            style.DrawWithTextSelection(position, shownContent, isHover, isActive, false, true, false, cursorIndex, selectIndex,
                                        s_CursorColor, s_SelectionColor);
            style.contentOffset = contentOffset;
            style.Internal_clipOffset = Vector2.zero;
        }
    }
}
