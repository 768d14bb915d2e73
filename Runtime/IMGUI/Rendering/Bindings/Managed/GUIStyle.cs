using System;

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
    }
}
