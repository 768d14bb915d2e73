using System.Collections.Generic;

namespace ZanthEngine
{
    // One rectangle of the automatic layout. The layout event of a frame records an entry for every
    // GUILayout call, with the size its style measured and the options the script gave; the layout
    // then fixes each entry's rect, which the same call returns in every later event of that frame.
    // Sizes are kept per axis (0: width, 1: height) so that both axes share one set of rules.
    internal class GUILayoutEntry
    {
        internal const int kWidth = 0;
        internal const int kHeight = 1;

        internal float minWidth;
        internal float maxWidth;
        internal float minHeight;
        internal float maxHeight;
        internal Rect rect = new Rect(0, 0, 0, 0);
        // 1 when the entry takes a share of the room its group has beyond every entry's largest size.
        internal int stretchWidth;
        internal int stretchHeight;
        internal readonly GUIStyle style;
        // Room along a group only (Space, FlexibleSpace): across the group it has no size and no
        // margins that count.
        internal bool isSpace;

        // The style's margins, read when the entry is made: the layout of a frame is fixed by then.
        protected int m_MarginLeft;
        protected int m_MarginRight;
        protected int m_MarginTop;
        protected int m_MarginBottom;

        internal GUILayoutEntry(float minimumWidth, float maximumWidth, float minimumHeight, float maximumHeight,
                                GUIStyle entryStyle, GUILayoutOption[] options)
        {
            minWidth = minimumWidth;
            maxWidth = maximumWidth;
            minHeight = minimumHeight;
            maxHeight = maximumHeight;
            style = entryStyle ?? GUIStyle.none;
            RectOffset margin = style.margin;
            m_MarginLeft = margin.left;
            m_MarginRight = margin.right;
            m_MarginTop = margin.top;
            m_MarginBottom = margin.bottom;
            // A fixed size on the style is a size the entry keeps.
            stretchWidth = style.fixedWidth == 0 && style.stretchWidth ? 1 : 0;
            stretchHeight = style.fixedHeight == 0 && style.stretchHeight ? 1 : 0;
            ApplyOptions(options);
        }

        internal float MinSize(int axis) { return axis == kWidth ? minWidth : minHeight; }
        internal float MaxSize(int axis) { return axis == kWidth ? maxWidth : maxHeight; }
        internal int Stretch(int axis) { return axis == kWidth ? stretchWidth : stretchHeight; }
        internal virtual int MarginBefore(int axis) { return axis == kWidth ? m_MarginLeft : m_MarginTop; }
        internal virtual int MarginAfter(int axis) { return axis == kWidth ? m_MarginRight : m_MarginBottom; }

        protected void SetMargins(int axis, int before, int after)
        {
            if (axis == kWidth)
            {
                m_MarginLeft = before;
                m_MarginRight = after;
            }
            else
            {
                m_MarginTop = before;
                m_MarginBottom = after;
            }
        }

        protected void SetSizes(int axis, float minimum, float maximum)
        {
            if (axis == kWidth)
            {
                minWidth = minimum;
                maxWidth = maximum;
            }
            else
            {
                minHeight = minimum;
                maxHeight = maximum;
            }
        }

        // Works out the entry's smallest and largest size along the axis; a group from its children.
        internal virtual void Calc(int axis) {}

        // Places the entry along the axis; a group then places its children inside.
        internal virtual void Place(int axis, float position, float size)
        {
            if (axis == kWidth)
            {
                rect.x = position;
                rect.width = size;
            }
            else
            {
                rect.y = position;
                rect.height = size;
            }
        }

        // The script's options over the measured sizes. A fixed or largest size ends stretching, so
        // that the entry never grows past it; a smallest size above the largest raises the largest.
        internal void ApplyOptions(GUILayoutOption[] options)
        {
            if (options == null)
                return;
            foreach (GUILayoutOption option in options)
            {
                if (option == null)
                    continue;
                float value = Mathf.Max(0.0f, option.value);
                switch (option.type)
                {
                    case GUILayoutOption.Type.fixedWidth: minWidth = maxWidth = value; stretchWidth = 0; break;
                    case GUILayoutOption.Type.fixedHeight: minHeight = maxHeight = value; stretchHeight = 0; break;
                    case GUILayoutOption.Type.minWidth: minWidth = value; if (maxWidth < value) maxWidth = value; break;
                    case GUILayoutOption.Type.maxWidth: maxWidth = value; if (minWidth > value) minWidth = value; stretchWidth = 0; break;
                    case GUILayoutOption.Type.minHeight: minHeight = value; if (maxHeight < value) maxHeight = value; break;
                    case GUILayoutOption.Type.maxHeight: maxHeight = value; if (minHeight > value) minHeight = value; stretchHeight = 0; break;
                    case GUILayoutOption.Type.stretchWidth: stretchWidth = value != 0 ? 1 : 0; break;
                    case GUILayoutOption.Type.stretchHeight: stretchHeight = value != 0 ? 1 : 0; break;
                }
            }
        }
    }

    // The entry of a word-wrapping style: its height depends on the width the layout gives it, so it
    // is measured again once that width is known.
    internal sealed class GUIWordWrapSizer : GUILayoutEntry
    {
        readonly GUIContent m_Content;
        readonly GUILayoutOption[] m_Options;

        internal GUIWordWrapSizer(GUIStyle entryStyle, GUIContent content, GUILayoutOption[] options)
            : base(0, 0, 0, 0, entryStyle, null)
        {
            m_Content = new GUIContent(content);
            m_Options = options;
            ApplyOptions(options);
        }

        internal override void Calc(int axis)
        {
            if (axis == kWidth)
            {
                float minimum;
                float maximum;
                style.CalcMinMaxWidth(m_Content, out minimum, out maximum);
                minWidth = Mathf.Ceil(minimum);
                maxWidth = Mathf.Ceil(maximum);
            }
            else
            {
                minHeight = maxHeight = style.CalcHeight(m_Content, rect.width);
            }
            ApplyOptions(m_Options);
        }
    }

    // A row or column of entries. Children lie inside the group's rect less its style's padding, each
    // with its own margins; two neighbours are apart by the larger of their facing margins. A group without a style inside another lends its children's outer margins to
    // its parent, so that margins collapse through it as if its children stood in the parent; a group
    // that stands alone (the top level, an area, a window) keeps them inside.
    internal class GUILayoutGroup : GUILayoutEntry
    {
        internal readonly List<GUILayoutEntry> entries = new List<GUILayoutEntry>();
        internal bool isVertical = true;
        // Children are placed from the group's own origin: the group pushed a clip of its own there
        // (an area, a window, a scroll view).
        internal bool resetCoords;
        internal int windowID = -1;
        internal bool lendsMargins;

        readonly GUILayoutOption[] m_Options;
        readonly int m_PaddingLeft;
        readonly int m_PaddingRight;
        readonly int m_PaddingTop;
        readonly int m_PaddingBottom;
        // Along each axis: the children's outer margins the group keeps inside (not lent).
        readonly float[] m_InnerBefore = new float[2];
        readonly float[] m_InnerAfter = new float[2];
        int m_Cursor;

        internal GUILayoutGroup() : this(GUIStyle.none, null) {}

        internal GUILayoutGroup(GUIStyle groupStyle, GUILayoutOption[] options) : base(0, 0, 0, 0, groupStyle, options)
        {
            m_Options = options;
            lendsMargins = style == GUIStyle.none;
            RectOffset padding = style.padding;
            m_PaddingLeft = padding.left;
            m_PaddingRight = padding.right;
            m_PaddingTop = padding.top;
            m_PaddingBottom = padding.bottom;
        }

        internal void Add(GUILayoutEntry entry) { entries.Add(entry); }

        internal void ResetCursor() { m_Cursor = 0; }

        // The next entry of a later event, in the order the layout event recorded them.
        internal GUILayoutEntry GetNext()
        {
            if (m_Cursor < entries.Count)
                return entries[m_Cursor++];
            throw new System.ArgumentException("Getting control " + m_Cursor + "'s position in a group with only " + entries.Count +
                                               " controls when doing " + Event.current.rawType +
                                               ": the layout event asked for fewer controls than this one.");
        }

        // The entry GetNext gave last; null before the first.
        internal GUILayoutEntry GetLast() { return m_Cursor > 0 ? entries[m_Cursor - 1] : null; }

        float PaddingBefore(int axis) { return axis == kWidth ? m_PaddingLeft : m_PaddingTop; }
        float Padding(int axis) { return axis == kWidth ? m_PaddingLeft + m_PaddingRight : m_PaddingTop + m_PaddingBottom; }
        bool Along(int axis) { return (axis == kHeight) == isVertical; }

        float Gap(int i, int axis)
        {
            return Mathf.Max(entries[i].MarginAfter(axis), entries[i + 1].MarginBefore(axis));
        }

        internal override void Calc(int axis)
        {
            m_InnerBefore[axis] = m_InnerAfter[axis] = 0;
            int lentBefore = 0;
            int lentAfter = 0;
            if (entries.Count == 0)
                SetSizes(axis, Padding(axis), Padding(axis));
            else
            {
                foreach (GUILayoutEntry entry in entries)
                    entry.Calc(axis);
                float minimum = 0;
                float maximum = 0;
                if (Along(axis))
                {
                    int before = entries[0].MarginBefore(axis);
                    int after = entries[entries.Count - 1].MarginAfter(axis);
                    if (lendsMargins)
                    {
                        lentBefore = before;
                        lentAfter = after;
                    }
                    else
                    {
                        m_InnerBefore[axis] = before;
                        m_InnerAfter[axis] = after;
                    }
                    for (int i = 0; i < entries.Count; ++i)
                    {
                        float gap = i + 1 < entries.Count ? Gap(i, axis) : 0;
                        minimum += entries[i].MinSize(axis) + gap;
                        maximum += entries[i].MaxSize(axis) + gap;
                    }
                    minimum += m_InnerBefore[axis] + m_InnerAfter[axis];
                    maximum += m_InnerBefore[axis] + m_InnerAfter[axis];
                }
                else
                {
                    if (lendsMargins)
                    {
                        lentBefore = int.MaxValue;
                        lentAfter = int.MaxValue;
                        foreach (GUILayoutEntry entry in entries)
                            if (!entry.isSpace)
                            {
                                lentBefore = Mathf.Min(lentBefore, entry.MarginBefore(axis));
                                lentAfter = Mathf.Min(lentAfter, entry.MarginAfter(axis));
                            }
                        if (lentBefore == int.MaxValue)
                            lentBefore = lentAfter = 0;
                    }
                    // A space adds nothing across: its size there is 0 and its margins none.
                    foreach (GUILayoutEntry entry in entries)
                    {
                        float margins = entry.MarginBefore(axis) - lentBefore + entry.MarginAfter(axis) - lentAfter;
                        minimum = Mathf.Max(minimum, entry.MinSize(axis) + margins);
                        maximum = Mathf.Max(maximum, entry.MaxSize(axis) + margins);
                    }
                }
                SetSizes(axis, minimum + Padding(axis), maximum + Padding(axis));
            }
            if (lendsMargins)
                SetMargins(axis, lentBefore, lentAfter);
            ApplyOptions(m_Options);
        }

        internal override void Place(int axis, float position, float size)
        {
            base.Place(axis, position, size);
            if (entries.Count == 0)
                return;
            float start = (resetCoords ? 0 : position) + PaddingBefore(axis) + m_InnerBefore[axis];
            float room = size - Padding(axis) - m_InnerBefore[axis] - m_InnerAfter[axis];
            if (Along(axis))
                PlaceAlong(axis, start, room);
            else
                PlaceAcross(axis, start, room);
        }

        // Every child gets its smallest size when the room is short, a size the same fraction of the
        // way from its smallest to its largest when the room lies between, and past its largest an
        // equal share of what is left when it stretches.
        void PlaceAlong(int axis, float start, float room)
        {
            float smallest = 0;
            float largest = 0;
            int stretching = 0;
            for (int i = 0; i < entries.Count; ++i)
            {
                GUILayoutEntry entry = entries[i];
                smallest += entry.MinSize(axis);
                largest += entry.MaxSize(axis);
                stretching += entry.Stretch(axis);
                if (i + 1 < entries.Count)
                    room -= Gap(i, axis);
            }
            float fraction = room <= smallest ? 0 : room >= largest || largest <= smallest ? 1 : (room - smallest) / (largest - smallest);
            float share = room > largest && stretching > 0 ? (room - largest) / stretching : 0;
            float position = start;
            for (int i = 0; i < entries.Count; ++i)
            {
                GUILayoutEntry entry = entries[i];
                float minimum = entry.MinSize(axis);
                float size = minimum + fraction * (entry.MaxSize(axis) - minimum) + share * entry.Stretch(axis);
                entry.Place(axis, position, size);
                position += size + (i + 1 < entries.Count ? Gap(i, axis) : 0);
            }
        }

        // Across the group each child fills the room between its margins when it stretches, and keeps
        // within its own smallest and largest size when it does not.
        void PlaceAcross(int axis, float start, float room)
        {
            int lentBefore = lendsMargins ? MarginBefore(axis) : 0;
            int lentAfter = lendsMargins ? MarginAfter(axis) : 0;
            foreach (GUILayoutEntry entry in entries)
            {
                float before = entry.MarginBefore(axis) - lentBefore;
                float space = room - before - (entry.MarginAfter(axis) - lentAfter);
                float size = entry.Stretch(axis) != 0 ? space : Mathf.Min(space, entry.MaxSize(axis));
                entry.Place(axis, start + before, Mathf.Max(entry.MinSize(axis), size));
            }
        }
    }

    // The group of a layout scroll view: its children are laid out in the room their content needs
    // (at least the view's own), and the view itself may be smaller, showing its scrollbars then.
    internal sealed class GUIScrollGroup : GUILayoutGroup
    {
        internal float clientWidth;
        internal float clientHeight;
        internal bool needsHorizontalScrollbar;
        internal bool needsVerticalScrollbar;
        internal GUIStyle horizontalScrollbar;
        internal GUIStyle verticalScrollbar;
        // The content's own sizes, before the view's options.
        readonly float[] m_ContentMin = new float[2];
        readonly float[] m_ContentMax = new float[2];
        readonly GUILayoutOption[] m_ViewOptions;

        internal GUIScrollGroup(GUIStyle background, GUILayoutOption[] options) : base(background, null)
        {
            m_ViewOptions = options;
            lendsMargins = false;
            resetCoords = true;
            stretchWidth = 1;
            stretchHeight = 1;
            ApplyOptions(options);
        }

        float BarThickness(int axis)
        {
            // A vertical bar takes width, a horizontal one height.
            GUIStyle bar = axis == kWidth ? verticalScrollbar : horizontalScrollbar;
            bool shown = axis == kWidth ? needsVerticalScrollbar : needsHorizontalScrollbar;
            if (!shown || bar == null)
                return 0;
            return axis == kWidth ? bar.fixedWidth + bar.margin.left : bar.fixedHeight + bar.margin.top;
        }

        internal override void Calc(int axis)
        {
            base.Calc(axis);
            m_ContentMin[axis] = MinSize(axis);
            m_ContentMax[axis] = MaxSize(axis);
            // The view can be as small as nothing and is as large as its content with the bars.
            SetSizes(axis, 0, m_ContentMax[axis] + BarThickness(axis));
            ApplyOptions(m_ViewOptions);
        }

        internal override void Place(int axis, float position, float size)
        {
            if (axis == kWidth)
            {
                if (size - BarThickness(kWidth) < m_ContentMin[kWidth])
                    needsHorizontalScrollbar = true;
            }
            else if (!needsVerticalScrollbar && size - BarThickness(kHeight) < m_ContentMin[kHeight])
            {
                // The new bar takes width from the content: lay the width out again (which may call
                // for the other bar), then the heights that follow from it.
                needsVerticalScrollbar = true;
                Place(kWidth, rect.x, rect.width);
                base.Calc(kHeight);
                m_ContentMin[kHeight] = MinSize(kHeight);
            }
            float content = Mathf.Max(size - BarThickness(axis), m_ContentMin[axis]);
            base.Place(axis, position, content);
            if (axis == kWidth)
            {
                rect.width = size;
                clientWidth = content;
            }
            else
            {
                rect.height = size;
                clientHeight = content;
            }
        }
    }
}
