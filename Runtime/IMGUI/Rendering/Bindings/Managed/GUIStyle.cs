using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    public enum ImagePosition
    {
        ImageLeft = 0,
        ImageAbove = 1,
        ImageOnly = 2,
        TextOnly = 3,
    }

    public enum TextClipping
    {
        Overflow = 0,
        Clip = 1,
    }

    public sealed partial class GUIStyleState
    {
        public Texture2D background
        {
            get { return GetBackgroundInternal(); }
            set { SetBackgroundInternal(value); }
        }

        public Color textColor
        {
            get { Color value; INTERNAL_get_textColor(out value); return value; }
            set { INTERNAL_set_textColor(ref value); }
        }
    }

    public sealed partial class GUIStyle
    {
        const int kStateCount = 8;
        const int kOffsetCount = 4;

        public GUIStyle(GUIStyle other) { InitCopy(other); }

        // A style's name where a style goes is the current skin's style of that name, as
        // GUISkin.GetStyle finds it: GUILayout.Label(text, "box").
        public static implicit operator GUIStyle(string str)
        {
            return GUI.skin.GetStyle(str);
        }

        // The style of no look: it draws nothing, and a layout group without a look uses it.
        static GUIStyle s_None;
        public static GUIStyle none { get { return s_None ?? (s_None = new GUIStyle()); } }

        // A view of state 0-7 inside this style; assigning copies the given state in.
        GUIStyleState GetStateView(int index)
        {
            if (m_StateViews == null)
                m_StateViews = new GUIStyleState[kStateCount];
            if (m_StateViews[index] == null)
            {
                IntPtr pointer;
                INTERNAL_CALL_GetStyleStatePtr(this, index, out pointer);
                m_StateViews[index] = new GUIStyleState(this, pointer);
            }
            return m_StateViews[index];
        }

        void SetState(int index, GUIStyleState value)
        {
            AssignStyleState(index, value != null ? value.m_Ptr : IntPtr.Zero);
        }

        RectOffset GetOffsetView(int index)
        {
            if (m_OffsetViews == null)
                m_OffsetViews = new RectOffset[kOffsetCount];
            if (m_OffsetViews[index] == null)
            {
                IntPtr pointer;
                INTERNAL_CALL_GetRectOffsetPtr(this, index, out pointer);
                m_OffsetViews[index] = new RectOffset(this, pointer);
            }
            return m_OffsetViews[index];
        }

        void SetOffset(int index, RectOffset value)
        {
            AssignRectOffset(index, value != null ? value.m_Ptr : IntPtr.Zero);
        }

        public GUIStyleState normal { get { return GetStateView(0); } set { SetState(0, value); } }
        public GUIStyleState hover { get { return GetStateView(1); } set { SetState(1, value); } }
        public GUIStyleState active { get { return GetStateView(2); } set { SetState(2, value); } }
        public GUIStyleState focused { get { return GetStateView(3); } set { SetState(3, value); } }
        public GUIStyleState onNormal { get { return GetStateView(4); } set { SetState(4, value); } }
        public GUIStyleState onHover { get { return GetStateView(5); } set { SetState(5, value); } }
        public GUIStyleState onActive { get { return GetStateView(6); } set { SetState(6, value); } }
        public GUIStyleState onFocused { get { return GetStateView(7); } set { SetState(7, value); } }

        public RectOffset border { get { return GetOffsetView(0); } set { SetOffset(0, value); } }
        public RectOffset margin { get { return GetOffsetView(1); } set { SetOffset(1, value); } }
        public RectOffset padding { get { return GetOffsetView(2); } set { SetOffset(2, value); } }
        public RectOffset overflow { get { return GetOffsetView(3); } set { SetOffset(3, value); } }

        public Font font
        {
            get { return GetFontInternal(); }
            set { SetFontInternal(value); }
        }

        public Vector2 contentOffset
        {
            get { Vector2 value; INTERNAL_get_contentOffset(out value); return value; }
            set { INTERNAL_set_contentOffset(ref value); }
        }

        internal Vector2 Internal_clipOffset
        {
            get { Vector2 value; INTERNAL_get_Internal_clipOffset(out value); return value; }
            set { INTERNAL_set_Internal_clipOffset(ref value); }
        }

        internal static void Internal_SetDefaultFont(Font font) { SetDefaultFont(font); }

        // The block Internal_Draw reads: the style, the rectangle and the four flags, in this order.
        [StructLayout(LayoutKind.Sequential)]
        struct Internal_DrawArguments
        {
            public IntPtr target;
            public Rect position;
            public int isHover;
            public int isActive;
            public int on;
            public int hasKeyboardFocus;
        }

        public void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Draw(position, GUIContent.none, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, string text, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Draw(position, GUIContent.Temp(text), isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, Texture image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Draw(position, GUIContent.Temp(image), isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Internal_DrawArguments arguments = new Internal_DrawArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.isHover = isHover ? 1 : 0;
            arguments.isActive = isActive ? 1 : 0;
            arguments.on = on ? 1 : 0;
            arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
            Internal_Draw(content, ref arguments);
        }

        public void Draw(Rect position, GUIContent content, int controlID) { Draw(position, content, controlID, false); }
        public void Draw(Rect position, GUIContent content, int controlID, bool on)
        {
            INTERNAL_CALL_Internal_Draw2(m_Ptr, ref position, content, controlID, on);
        }

        internal void DrawPrefixLabel(Rect position, GUIContent content, int controlID)
        {
            INTERNAL_CALL_Internal_DrawPrefixLabel(m_Ptr, ref position, content, controlID, false);
        }

        // The block Internal_DrawWithTextSelection reads, in this order.
        [StructLayout(LayoutKind.Sequential)]
        struct Internal_DrawWithTextSelectionArguments
        {
            public IntPtr target;
            public Rect position;
            public int firstPos;
            public int lastPos;
            public Color cursorColor;
            public Color selectionColor;
            public int isHover;
            public int isActive;
            public int on;
            public int hasKeyboardFocus;
            public int drawSelectionAsComposition;
        }

        internal void DrawWithTextSelection(Rect position, GUIContent content, bool isHover, bool isActive, bool on,
                                            bool hasKeyboardFocus, bool drawSelectionAsComposition, int firstSelectedCharacter,
                                            int lastSelectedCharacter, Color cursorColor, Color selectionColor)
        {
            Internal_DrawWithTextSelectionArguments arguments = new Internal_DrawWithTextSelectionArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.firstPos = firstSelectedCharacter;
            arguments.lastPos = lastSelectedCharacter;
            arguments.cursorColor = cursorColor;
            arguments.selectionColor = selectionColor;
            arguments.isHover = isHover ? 1 : 0;
            arguments.isActive = isActive ? 1 : 0;
            arguments.on = on ? 1 : 0;
            arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
            arguments.drawSelectionAsComposition = drawSelectionAsComposition ? 1 : 0;
            Internal_DrawWithTextSelection(content, ref arguments);
        }

        internal void DrawCursor(Rect position, GUIContent content, int index, Color cursorColor)
        {
            INTERNAL_CALL_Internal_DrawCursor(m_Ptr, ref position, content, index, ref cursorColor);
        }

        public Vector2 CalcSize(GUIContent content)
        {
            Vector2 result;
            Internal_CalcSize(m_Ptr, content, out result);
            return result;
        }

        internal Vector2 CalcSizeWithConstraints(GUIContent content, Vector2 constraints)
        {
            Vector2 result;
            INTERNAL_CALL_Internal_CalcSizeWithConstraints(m_Ptr, content, ref constraints, out result);
            return result;
        }

        public float CalcHeight(GUIContent content, float width) { return Internal_CalcHeight(m_Ptr, content, width); }

        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth)
        {
            Internal_CalcMinMaxWidth(m_Ptr, content, out minWidth, out maxWidth);
        }

        public float lineHeight { get { return Internal_GetLineHeight(m_Ptr); } }

        internal int GetNumCharactersThatFitWithinWidth(string text, float width)
        {
            return Internal_GetNumCharactersThatFitWithinWidth(m_Ptr, text, width);
        }

        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            Vector2 result;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(m_Ptr, ref position, content, cursorStringIndex, out result);
            return result;
        }

        public int GetCursorStringIndex(Rect position, GUIContent content, Vector2 cursorPixelPosition)
        {
            return INTERNAL_CALL_Internal_GetCursorStringIndex(m_Ptr, ref position, content, ref cursorPixelPosition);
        }

        internal void SetMouseTooltip(string tooltip, Rect screenRect) { INTERNAL_CALL_SetMouseTooltip(this, tooltip, ref screenRect); }
    }
}
