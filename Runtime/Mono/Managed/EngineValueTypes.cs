// The engine value types that scripts keep in serialized fields: each managed object is a thin shell
// whose first field holds the address of its native value (created by the Init binding its
// constructor calls, freed by the Cleanup binding its finaliser calls). The layout is sequential so
// that the address stays the first field whatever other fields a class gains.
using System;
using System.Runtime.InteropServices;

namespace ZanthEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial class RectOffset
    {
        internal IntPtr m_Ptr;
        // The style an offset view lives in: it keeps the style alive and owns no record.
        readonly GUIStyle m_SourceStyle;

        public RectOffset() { Init(); }
        public RectOffset(int left, int right, int top, int bottom)
        {
            Init();
            this.left = left;
            this.right = right;
            this.top = top;
            this.bottom = bottom;
        }
        internal RectOffset(GUIStyle sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }
        ~RectOffset()
        {
            if (m_SourceStyle == null)
                Cleanup();
        }

        // The rectangle grown by the offsets on every side, and shrunk by them.
        public Rect Add(Rect rect)
        {
            Rect result;
            INTERNAL_CALL_Add(this, ref rect, out result);
            return result;
        }

        public Rect Remove(Rect rect)
        {
            Rect result;
            INTERNAL_CALL_Remove(this, ref rect, out result);
            return result;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyleState
    {
        internal IntPtr m_Ptr;
        // The style a state view lives in: it keeps the style alive and owns no record.
        readonly GUIStyle m_SourceStyle;

        public GUIStyleState() { Init(); }
        internal GUIStyleState(GUIStyle sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
        }
        ~GUIStyleState()
        {
            if (m_SourceStyle == null)
                Cleanup();
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class GUIStyle
    {
        internal IntPtr m_Ptr;
        // Managed views of the style's states and offsets, handed out on demand; a deserialized
        // style drops them so that none outlives the values it was made for.
        GUIStyleState[] m_StateViews;
        RectOffset[] m_OffsetViews;

        public GUIStyle() { Init(); }
        ~GUIStyle() { Cleanup(); }

        internal void InternalOnAfterDeserialize()
        {
            m_StateViews = null;
            m_OffsetViews = null;
        }
    }
}
