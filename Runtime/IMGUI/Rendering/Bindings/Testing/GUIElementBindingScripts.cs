using System;
using System.Globalization;
using System.Reflection;
using ZanthEngine;

namespace ZanthGUIElementTests
{
    // What the screen overlay binding tests run through the scripting runtime; each check answers a
    // text.
    public static class GUIElementChecks
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string R(Rect r) { return "(" + F(r.x) + ", " + F(r.y) + ", " + F(r.width) + ", " + F(r.height) + ")"; }
        static Vector3 P(float x, float y, float z) { return new Vector3 { x = x, y = y, z = z }; }
        internal static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + " '" + e.Message + "'";
            }
        }

        // The rectangle for the camera and for the whole screen; hits at the left edge and inside
        // (any z), misses at the right edge.
        public static string Rectangles(GUITexture element, Camera camera)
        {
            return R(element.GetScreenRect(camera)) + " " + R(element.GetScreenRect()) + " " +
                   element.HitTest(P(480f, 270f, -9f), camera) + element.HitTest(P(960f, 540f, 3f)) + element.HitTest(P(1440f, 540f, 0f), camera);
        }

        public static string LayerHits(GUILayer layer, GUITexture element)
        {
            return (layer.HitTest(P(960f, 540f, 0f)) == element) + " " + (layer.HitTest(P(100f, 100f, 0f)) == null);
        }

        public static string Fields(GUITexture element, Texture texture)
        {
            element.color = new Color { r = 0.25f, g = 2f, b = -1f, a = 0.5f };
            element.pixelInset = new Rect { x = -32f, y = -16f, width = 64f, height = 48f };
            element.texture = texture;
            Color c = element.color;
            string text = F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a) + " " + R(element.pixelInset) + " " + (element.texture == texture);
            element.texture = null;
            return text + " " + (element.texture == null);
        }

        public static RectOffset GetBorder(GUITexture element) { return element.border; }
        public static void SetBorder(GUITexture element, RectOffset border) { element.border = border; }

        public static string Failures(GUITexture gone, GUILayer goneLayer, GUITexture element)
        {
            return Raised(() => gone.GetScreenRect()) + " " + Raised(() => gone.HitTest(P(0f, 0f, 0f))) + " " +
                   Raised(() => goneLayer.HitTest(P(0f, 0f, 0f))) + " " + Raised(() => { Color c = gone.color; }) + " " +
                   Raised(() => gone.border = null) + " " + Raised(() => element.border = null);
        }
    }

    // The GUI event and state rows of area 77.
    public static class GUIEventChecks
    {
        static string Raised(Action action) { return GUIElementChecks.Raised(action); }

        // An event's own fields, a copy's independence, and the command name's empty default.
        public static string Fields()
        {
            Event e = new Event(3);
            string before = e.rawType + " " + e.displayIndex + " '" + e.commandName + "'";
            e.type = EventType.KeyDown;
            e.keyCode = (KeyCode)300;
            e.character = 'x';
            e.modifiers = EventModifiers.Shift | EventModifiers.FunctionKey;
            e.mousePosition = new Vector2 { x = 4f, y = 5f };
            e.commandName = "Paste";
            Event copy = new Event(e);
            e.commandName = null;
            e.Use();
            return before + " | " + copy.rawType + " " + (int)copy.keyCode + " " + copy.character + " " + (int)copy.modifiers + " " +
                   copy.mousePosition.x + " " + copy.commandName + " | " + e.rawType + " '" + e.commandName + "'";
        }

        // With GUI.enabled off a mouse-down shows as ignored, a repaint as itself.
        public static string DisabledTypes()
        {
            Event e = new Event(0);
            GUI.enabled = false;
            e.type = EventType.MouseDown;
            string down = e.type + " " + e.rawType;
            e.type = EventType.Repaint;
            string repaint = e.type.ToString();
            GUI.enabled = true;
            e.type = EventType.MouseDown;
            return down + " " + repaint + " " + e.type;
        }

        public static string Current()
        {
            Event e = Event.current;
            return e == null ? "(none)" : e.rawType + " " + (int)e.keyCode + " " + e.displayIndex;
        }

        public static string StateRows()
        {
            GUI.depth = 5;
            GUI.color = new Color { r = 0.5f, g = 1f, b = 1f, a = 1f };
            GUIUtility.hotControl = 42;
            int permanent = GUIUtility.GetPermanentControlID();
            string before = GUI.tooltip;
            GUI.tooltip = "tip";
            return GUI.depth + " " + GUI.color.r + " " + GUIUtility.hotControl + " " + (GUIUtility.GetPermanentControlID() - permanent) + " " +
                   GUIUtility.keyboardControl + " '" + before + "' '" + GUI.tooltip + "'";
        }

        public static string WithoutRecord()
        {
            Event gone = (Event)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(Event));
            return Raised(() => { int b = gone.button; }) + " " + Raised(() => gone.Use()) + " " + Event.PopEvent(new Event(0));
        }

        static string C(Color c) { return string.Format(CultureInfo.InvariantCulture, "({0} {1} {2} {3})", c.r, c.g, c.b, c.a); }

        // A new style's values, a copy that keeps its own name and states, a state assigned into another
        // slot, and a copy of nothing.
        public static string StyleRows()
        {
            GUIStyle style = new GUIStyle();
            string defaults = string.Format(CultureInfo.InvariantCulture, "'{0}' {1} {2} {3} {4} {5} {6} {7} {8} {9} {10} {11} {12}",
                                            style.name, C(style.normal.textColor), style.normal.background == null,
                                            style.alignment, style.wordWrap, style.richText, style.clipping,
                                            style.imagePosition, style.fontSize, style.fontStyle, style.stretchWidth,
                                            style.stretchHeight, style.font == null);
            style.name = "label";
            style.fontSize = 24;
            style.normal.textColor = new Color { r = 1, g = 1, b = 1, a = 1 };
            style.contentOffset = new Vector2 { x = 2, y = 3 };
            GUIStyle copy = new GUIStyle(style);
            copy.name = "copy";
            copy.normal.textColor = new Color { r = 0.5f, g = 0, b = 0, a = 1 };
            style.hover = copy.normal;
            copy.normal.textColor = new Color { r = 0, g = 0, b = 1, a = 1 };
            return defaults + " | " + style.name + " " + style.fontSize + " " + C(style.normal.textColor) + " " +
                   C(style.hover.textColor) + " " + style.contentOffset.y + " | " + copy.name + " " + copy.fontSize + " | " +
                   GUIElementChecks.Raised(() => new GUIStyle(null));
        }

        // Each switch of a style set on and then off again, read back after each: "name on off".
        public static string StyleSwitches()
        {
            GUIStyle style = new GUIStyle();
            return Switch("stretchWidth", v => style.stretchWidth = v, () => style.stretchWidth) + " | " +
                   Switch("stretchHeight", v => style.stretchHeight = v, () => style.stretchHeight) + " | " +
                   Switch("wordWrap", v => style.wordWrap = v, () => style.wordWrap) + " | " +
                   Switch("richText", v => style.richText = v, () => style.richText);
        }

        static string Switch(string name, Action<bool> set, Func<bool> get)
        {
            set(true);
            string on = get().ToString();
            set(false);
            return name + " " + on + " " + get();
        }

        public static string ClipEnabled()
        {
            return GUIClip.enabled.ToString();
        }

        // The clip rows over the clip the test pushed: (10, 10, 100, 50) on the root.
        public static string ClipRows()
        {
            Rect visible = GUIClip.visibleRect;
            Vector2 inside = GUIClip.Clip(new Vector2 { x = 15, y = 20 });
            Rect back = GUIClip.Unclip(new Rect(1, 2, 3, 4));
            Matrix4x4 flat = new Matrix4x4();
            flat.m00 = 1;
            flat.m11 = 1;
            flat.m33 = 1;
            GUI.matrix = flat;
            return string.Format(CultureInfo.InvariantCulture, "{0} {1} {2} {3} | {4} {5} | {6} {7} | {8} {9}",
                                 visible.x, visible.y, visible.width, visible.height, inside.x, inside.y, back.x, back.y,
                                 GUIClip.enabled, GUI.matrix.m22);
        }
    }

    // The native controls and the style's measuring rows of area 77, over the state the test set up.
    public static class GUIWindowChecks
    {
        static string s_Log = "";
        static GUIStyle s_Style;
        static GUIStyle Style { get { return s_Style ?? (s_Style = new GUIStyle()); } }
        static string R(Rect r) { return string.Format(CultureInfo.InvariantCulture, "({0} {1} {2} {3})", r.x, r.y, r.width, r.height); }

        // Window 7, whose function tries a nested window, notes what it saw and drags by its top strip.
        public static string Open()
        {
            Rect r = GUI.Window(7, new Rect(10, 20, 100, 40), Function, new GUIContent("Title"), Style);
            return R(r) + " " + GUIUtility.hasModalWindow;
        }

        static void Function(int id)
        {
            Rect nested = GUI.Window(8, new Rect(1, 1, 1, 1), Function, new GUIContent("x"), Style);
            s_Log += "ran " + id + " " + R(nested) + " " + (GUI.skin != null) + " " + GUIUtility.hotControl + ";";
            GUI.DragWindow(new Rect(0, 0, 100, 10));
        }

        // Window 5 throws from its function.
        public static string OpenThrowing()
        {
            GUI.Window(5, new Rect(300, 300, 10, 10), id => { throw new InvalidOperationException("window " + id + " failed"); }, "t", Style);
            return "opened";
        }

        public static string Modal()
        {
            Rect r = GUI.ModalWindow(9, new Rect(200, 200, 50, 50), Function, new GUIContent("m"), Style);
            GUI.BringWindowToBack(7);
            GUI.FocusWindow(7);
            return R(r) + " " + GUIUtility.hasModalWindow;
        }

        public static string Log()
        {
            string log = s_Log;
            s_Log = "";
            return log;
        }
    }

    public static class GUIControlChecks
    {
        static GUIStyle s_Style;
        static GUIStyle Style { get { return s_Style ?? (s_Style = new GUIStyle()); } }

        public static object Content() { return new GUIContent("Hi", "tip"); }

        public static string Button()
        {
            bool clicked = GUI.Button(new Rect(10, 20, 100, 40), "Quit", Style);
            return clicked + " " + (GUIUtility.hotControl != 0) + " " + GUI.changed;
        }

        public static string Toggle()
        {
            return GUI.Toggle(new Rect(10, 20, 100, 40), true, "On", Style).ToString();
        }

        // The controls over a style shell without its record: nothing is drawn or taken, a button
        // answers False and a toggle the value it was given.
        public static string WithoutStyleRecord()
        {
            GUIStyle empty = (GUIStyle)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(GUIStyle));
            Rect rect = new Rect(10, 20, 100, 40);
            GUI.Label(rect, "Label", empty);
            return GUI.Button(rect, "Quit", empty) + " " + GUI.Toggle(rect, true, "On", empty) + " " +
                   GUI.Toggle(rect, false, "Off", empty) + " " + (GUIUtility.hotControl != 0);
        }

        // The style the drawing check draws; the test gives its record a background.
        static GUIStyle s_DrawnStyle;
        public static object DrawnStyle() { return s_DrawnStyle ?? (s_DrawnStyle = new GUIStyle()); }

        public static string Draw()
        {
            ((GUIStyle)DrawnStyle()).Draw(new Rect(10, 20, 100, 40), false, false, false, false);
            return "drawn";
        }

        // The normal state of the drawn style, a view into the style's record.
        public static object DrawnStyleNormal() { return ((GUIStyle)DrawnStyle()).normal; }

        // The control's own draw, in its on look and in its normal one.
        public static string DrawOn()
        {
            ((GUIStyle)DrawnStyle()).Draw(new Rect(10, 20, 100, 40), GUIContent.none, 7, true);
            return "drawn on";
        }

        public static string DrawOff()
        {
            ((GUIStyle)DrawnStyle()).Draw(new Rect(10, 20, 100, 40), GUIContent.none, 7, false);
            return "drawn off";
        }

        // A style shell without its record draws nothing, and the call returns.
        public static string DrawWithoutStyleRecord()
        {
            GUIStyle empty = (GUIStyle)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(GUIStyle));
            empty.Draw(new Rect(10, 20, 100, 40), false, false, false, false);
            return "returned";
        }

        // A label with a tooltip, then a null content, which is reported and still runs.
        public static string Label()
        {
            GUI.Label(new Rect(10, 20, 100, 40), new GUIContent("Label", "tip"), Style);
            GUI.Label(new Rect(10, 20, 100, 40), (GUIContent)null, Style);
            return "done";
        }

        static string R(Rect r) { return string.Format(CultureInfo.InvariantCulture, "({0} {1} {2} {3})", r.x, r.y, r.width, r.height); }

        // The offsets' fields, sums and rectangles, and a shell without its record.
        public static string RectOffsets()
        {
            RectOffset offset = new RectOffset(3, 4, 5, 6);
            Rect rect = new Rect(10, 10, 100, 50);
            RectOffset empty = (RectOffset)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(RectOffset));
            return offset.left + " " + offset.right + " " + offset.top + " " + offset.bottom + " " + offset.horizontal + " " +
                   offset.vertical + " " + R(offset.Add(rect)) + " " + R(offset.Remove(rect)) + " " +
                   GUIElementChecks.Raised(() => { int left = empty.left; });
        }

        public static string Measures()
        {
            GUIStyle style = new GUIStyle();
            style.padding.left = 3;
            style.padding.right = 4;
            style.padding.top = 5;
            style.padding.bottom = 6;
            Vector2 padded = style.CalcSize(GUIContent.none);
            style.fixedWidth = 50;
            style.fixedHeight = 20;
            Vector2 fixedSize = style.CalcSize(new GUIContent("text"));
            return string.Format(CultureInfo.InvariantCulture, "{0} {1} | {2} {3} | {4}", padded.x, padded.y, fixedSize.x,
                                 fixedSize.y, style.CalcHeight(GUIContent.none, 100));
        }
    }

    public class TargetedGUI
    {
        [GUITarget(1, 2)]
        void OnGUI() {}
    }

    public class UntargetedGUI
    {
        void OnGUI() {}
    }

    // Two OnGUI methods: the attribute query cannot tell which one is meant and throws.
    public class AmbiguousGUI
    {
        [GUITarget(1, 2)]
        void OnGUI() {}
        void OnGUI(int display) {}
    }

    // Behaviours the dispatcher runs: each OnGUI notes "label:type" (with "@x,y" for mouse-downs) in
    // one journal, leaves its depth through GUI.depth, and does what its fields ask.
    public abstract class JournalGUIBase : MonoBehaviour
    {
        static string s_Journal = "";
        static GUIStyle s_Style;
        public string label = "";
        public int guiDepth;
        public bool useMouseDowns;
        public int windowID = -1;
        // Pushes a clip, as a group would, and throws before popping it.
        public bool throwInsideClip;

        protected void Run()
        {
            Event e = Event.current;
            string note = label + ":" + e.type;
            if (e.type == EventType.MouseDown)
                note += string.Format(CultureInfo.InvariantCulture, "@{0},{1}", e.mousePosition.x, e.mousePosition.y);
            s_Journal += note + " ";
            GUI.depth = guiDepth;
            if (windowID >= 0)
                GUI.Window(windowID, new Rect(0, 0, 50, 50), id => { s_Journal += label + "/window:" + Event.current.type + " "; },
                           "w", s_Style ?? (s_Style = new GUIStyle()));
            if (useMouseDowns && e.type == EventType.MouseDown)
                e.Use();
            if (throwInsideClip)
            {
                MethodInfo push = typeof(GUIClip).GetMethod("Push", BindingFlags.NonPublic | BindingFlags.Static);
                push.Invoke(null, new object[] { new Rect(100, 100, 50, 50), new Vector2(), new Vector2(), false });
                throw new InvalidOperationException(label + " failed");
            }
        }

        public static void Configure(JournalGUIBase target, string label, int depth, bool useMouseDowns, bool layoutOff,
                                     int windowID, bool throwInsideClip)
        {
            target.useGUILayout = !layoutOff;
            target.label = label;
            target.guiDepth = depth;
            target.useMouseDowns = useMouseDowns;
            target.windowID = windowID;
            target.throwInsideClip = throwInsideClip;
        }

        public static string TakeJournal()
        {
            string journal = s_Journal.TrimEnd();
            s_Journal = "";
            return journal;
        }
    }

    public class JournalGUI : JournalGUIBase
    {
        void OnGUI() { Run(); }
    }

    public class TargetedJournalGUI : JournalGUIBase
    {
        [GUITarget(1, 2)]
        void OnGUI() { Run(); }
    }
}
