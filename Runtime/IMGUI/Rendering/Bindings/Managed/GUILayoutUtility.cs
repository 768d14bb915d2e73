using System.Collections.Generic;

namespace ZanthEngine
{
    // An option of a layout call: a fixed, smallest or largest size, or whether to stretch.
    public sealed class GUILayoutOption
    {
        internal enum Type
        {
            fixedWidth,
            fixedHeight,
            minWidth,
            maxWidth,
            minHeight,
            maxHeight,
            stretchWidth,
            stretchHeight,
        }

        internal readonly Type type;
        internal readonly float value;

        internal GUILayoutOption(Type optionType, float optionValue)
        {
            type = optionType;
            value = optionValue;
        }
    }

    // The automatic layout of the GUI, in the two passes every OnGUI runs: the layout event records
    // what each GUILayout call needs (GetRect and the groups), the layout then fixes every rect, and
    // each later event of the frame hands the same calls their rects in the same order.
    public partial class GUILayoutUtility
    {
        // What one OnGUI (or one window function) laid out: its top-level group, the groups begun and
        // not yet ended, and the free-standing groups (areas) placed by their own rects.
        internal sealed class LayoutCache
        {
            internal GUILayoutGroup topLevel = NewStandAloneGroup();
            internal readonly List<GUILayoutGroup> layoutGroups = new List<GUILayoutGroup>();
            internal GUILayoutGroup windows = NewStandAloneGroup();

            internal LayoutCache() { layoutGroups.Add(topLevel); }

            internal GUILayoutGroup top { get { return layoutGroups[layoutGroups.Count - 1]; } }

            internal void Restart(bool isLayout)
            {
                if (isLayout)
                {
                    topLevel = NewStandAloneGroup();
                    windows = NewStandAloneGroup();
                }
                else
                {
                    topLevel.ResetCursor();
                    windows.ResetCursor();
                }
                layoutGroups.Clear();
                layoutGroups.Add(topLevel);
            }
        }

        internal static readonly Rect kDummyRect = new Rect(0, 0, 1, 1);

        static readonly Dictionary<int, LayoutCache> s_StoredLayouts = new Dictionary<int, LayoutCache>();
        static readonly Dictionary<int, LayoutCache> s_StoredWindows = new Dictionary<int, LayoutCache>();
        internal static LayoutCache current = new LayoutCache();

        static GUILayoutGroup NewStandAloneGroup()
        {
            GUILayoutGroup group = new GUILayoutGroup();
            group.lendsMargins = false;
            return group;
        }

        static bool IsLayoutEvent { get { return Event.current != null && Event.current.type == EventType.Layout; } }

        // Makes the layout of that behaviour (or window) current, keeping each one's between events.
        internal static LayoutCache SelectIDList(int instanceID, bool isWindow)
        {
            Dictionary<int, LayoutCache> store = isWindow ? s_StoredWindows : s_StoredLayouts;
            LayoutCache cache;
            if (!store.TryGetValue(instanceID, out cache))
            {
                cache = new LayoutCache();
                store[instanceID] = cache;
            }
            current = cache;
            return cache;
        }

        // The start of an OnGUI with layout: a layout event starts a new layout, a later event walks
        // the one it made.
        internal static void Begin(int instanceID)
        {
            SelectIDList(instanceID, false).Restart(IsLayoutEvent);
        }

        // The start of a window function: its top-level group is the window, padded by the window's
        // style and from the window's own origin.
        internal static void BeginWindow(int windowID, GUIStyle style, GUILayoutOption[] options)
        {
            LayoutCache cache = SelectIDList(windowID, true);
            bool isLayout = IsLayoutEvent;
            cache.Restart(isLayout);
            if (isLayout)
            {
                GUILayoutGroup window = new GUILayoutGroup(style, options);
                window.lendsMargins = false;
                window.resetCoords = true;
                window.windowID = windowID;
                cache.topLevel = window;
                cache.layoutGroups[0] = window;
            }
        }

        // The end of a layout event: every rect of the current layout is fixed.
        internal static void Layout()
        {
            GUILayoutGroup topLevel = current.topLevel;
            // An OnGUI that laid nothing out at its top level has nothing to fit to the screen.
            if (topLevel.windowID != -1)
                LayoutWindow(topLevel);
            else if (topLevel.entries.Count > 0)
                LayoutTopLevel(topLevel);
            foreach (GUILayoutEntry entry in current.windows.entries)
                LayoutArea((GUILayoutGroup)entry);
        }

        // The top level spans the screen's width when it stretches, else its content's up to the
        // screen's; the same for the height.
        static void LayoutTopLevel(GUILayoutGroup topLevel)
        {
            float ppp = GUIUtility.pixelsPerPoint > 0 ? GUIUtility.pixelsPerPoint : 1;
            float screenWidth = Screen.width / ppp;
            float screenHeight = Screen.height / ppp;
            topLevel.Calc(GUILayoutEntry.kWidth);
            topLevel.Place(GUILayoutEntry.kWidth, 0, topLevel.stretchWidth != 0 ? screenWidth : Mathf.Min(screenWidth, topLevel.maxWidth));
            topLevel.Calc(GUILayoutEntry.kHeight);
            topLevel.Place(GUILayoutEntry.kHeight, 0, topLevel.stretchHeight != 0 ? screenHeight : Mathf.Min(screenHeight, topLevel.maxHeight));
        }

        // An area keeps the rect it was begun with.
        static void LayoutArea(GUILayoutGroup area)
        {
            area.Calc(GUILayoutEntry.kWidth);
            area.Place(GUILayoutEntry.kWidth, area.rect.x, area.maxWidth);
            area.Calc(GUILayoutEntry.kHeight);
            area.Place(GUILayoutEntry.kHeight, area.rect.y, area.maxHeight);
        }

        // A layout window keeps its width while its content stretches and takes its content's height;
        // a window given its size (GUI.Window) keeps that size.
        static void LayoutWindow(GUILayoutGroup window)
        {
            Rect given = Internal_GetWindowRect(window.windowID);
            window.Calc(GUILayoutEntry.kWidth);
            float width = FitWindowSide(given.width, window.minWidth, window.maxWidth, window.stretchWidth);
            window.Place(GUILayoutEntry.kWidth, given.x, width);
            window.Calc(GUILayoutEntry.kHeight);
            float height = FitWindowSide(given.height, window.minHeight, window.maxHeight, window.stretchHeight);
            window.Place(GUILayoutEntry.kHeight, given.y, height);
            if (width != given.width || height != given.height)
                Internal_MoveWindow(window.windowID, new Rect(given.x, given.y, width, height));
        }

        static float FitWindowSide(float given, float minimum, float maximum, int stretch)
        {
            if (given < minimum)
                return minimum;
            return stretch != 0 || given < maximum ? given : maximum;
        }

        // A group inside the current one; `scrollGroup` asks for the group of a scroll view.
        internal static GUILayoutGroup BeginLayoutGroup(GUIStyle style, GUILayoutOption[] options, bool scrollGroup)
        {
            GUILayoutGroup group;
            if (IsLayoutEvent)
            {
                group = scrollGroup ? new GUIScrollGroup(style, options) : new GUILayoutGroup(style, options);
                current.top.Add(group);
            }
            else
                group = NextGroup(current.top);
            current.layoutGroups.Add(group);
            return group;
        }

        // The group a later event begins where the layout event began it.
        static GUILayoutGroup NextGroup(GUILayoutGroup parent)
        {
            GUILayoutGroup group = parent.GetNext() as GUILayoutGroup;
            if (group == null)
                throw new System.ArgumentException("GUILayout: a group begins where the layout event had a control: " +
                                                   "the layout and this " + Event.current.rawType + " event called different controls.");
            group.ResetCursor();
            return group;
        }

        internal static void EndLayoutGroup()
        {
            if (current.layoutGroups.Count < 2)
            {
                Debug.LogError("GUILayout: a group ends that was not begun (EndHorizontal, EndVertical, EndScrollView and " +
                               "EndArea each end one Begin call).");
                return;
            }
            current.layoutGroups.RemoveAt(current.layoutGroups.Count - 1);
        }

        // A free-standing vertical group placed by its own rect (an area).
        internal static GUILayoutGroup BeginLayoutArea(GUIStyle style, Rect screenRect)
        {
            GUILayoutGroup area;
            if (IsLayoutEvent)
            {
                area = new GUILayoutGroup(style, new GUILayoutOption[] { GUILayout.Width(screenRect.width), GUILayout.Height(screenRect.height) });
                area.lendsMargins = false;
                area.resetCoords = true;
                area.rect = screenRect;
                current.windows.Add(area);
            }
            else
                area = NextGroup(current.windows);
            current.layoutGroups.Add(area);
            return area;
        }

        public static Rect GetRect(GUIContent content, GUIStyle style) { return DoGetRect(content, style, null); }
        public static Rect GetRect(GUIContent content, GUIStyle style, params GUILayoutOption[] options) { return DoGetRect(content, style, options); }
        public static Rect GetRect(float width, float height) { return DoGetRect(width, width, height, height, GUIStyle.none, null); }
        public static Rect GetRect(float width, float height, GUIStyle style) { return DoGetRect(width, width, height, height, style, null); }
        public static Rect GetRect(float width, float height, params GUILayoutOption[] options) { return DoGetRect(width, width, height, height, GUIStyle.none, options); }
        public static Rect GetRect(float width, float height, GUIStyle style, params GUILayoutOption[] options) { return DoGetRect(width, width, height, height, style, options); }
        public static Rect GetRect(float minWidth, float maxWidth, float minHeight, float maxHeight) { return DoGetRect(minWidth, maxWidth, minHeight, maxHeight, GUIStyle.none, null); }
        public static Rect GetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style) { return DoGetRect(minWidth, maxWidth, minHeight, maxHeight, style, null); }
        public static Rect GetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, params GUILayoutOption[] options) { return DoGetRect(minWidth, maxWidth, minHeight, maxHeight, GUIStyle.none, options); }
        public static Rect GetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style, params GUILayoutOption[] options) { return DoGetRect(minWidth, maxWidth, minHeight, maxHeight, style, options); }

        // The rect of the content measured in the style: a word-wrapping style measures its height
        // again for the width it gets.
        static Rect DoGetRect(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            if (!IsLayoutEvent)
                return current.top.GetNext().rect;
            if (style.wordWrap && style.imagePosition != ImagePosition.ImageOnly)
                current.top.Add(new GUIWordWrapSizer(style, content, options));
            else
            {
                Vector2 size = style.CalcSize(content);
                current.top.Add(new GUILayoutEntry(size.x, size.x, size.y, size.y, style, options));
            }
            return kDummyRect;
        }

        static Rect DoGetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style, GUILayoutOption[] options)
        {
            if (!IsLayoutEvent)
                return current.top.GetNext().rect;
            current.top.Add(new GUILayoutEntry(minWidth, maxWidth, minHeight, maxHeight, style, options));
            return kDummyRect;
        }

        // The rect of the last layout call in the current group; a placeholder in the layout event,
        // where no rect is known yet, and before the group's first call.
        public static Rect GetLastRect()
        {
            if (IsLayoutEvent)
                return kDummyRect;
            GUILayoutEntry last = current.top.GetLast();
            if (last == null)
            {
                Debug.LogError("GUILayoutUtility.GetLastRect: no control has been laid out in this group yet.");
                return kDummyRect;
            }
            return last.rect;
        }

        // The space a GUILayout.Space or FlexibleSpace takes along its group.
        internal static void AddSpace(float pixels, bool flexible)
        {
            if (!IsLayoutEvent)
            {
                current.top.GetNext();
                return;
            }
            GUILayoutGroup group = current.top;
            GUILayoutEntry space = group.isVertical ? new GUILayoutEntry(0, 0, pixels, pixels, GUIStyle.none, null)
                                                    : new GUILayoutEntry(pixels, pixels, 0, 0, GUIStyle.none, null);
            space.stretchWidth = flexible && !group.isVertical ? 1 : 0;
            space.stretchHeight = flexible && group.isVertical ? 1 : 0;
            space.isSpace = true;
            group.Add(space);
        }

        internal static Rect GetWindowsBounds()
        {
            Rect value;
            INTERNAL_CALL_GetWindowsBounds(out value);
            return value;
        }

        internal static void Internal_MoveWindow(int windowID, Rect r) { INTERNAL_CALL_Internal_MoveWindow(windowID, ref r); }

        internal static Rect Internal_GetWindowRect(int windowID)
        {
            Rect value;
            INTERNAL_CALL_Internal_GetWindowRect(windowID, out value);
            return value;
        }
    }
}
