// Scripts that look a skin's styles up by name: the native test counts what the lookups logged.
using System;
using ZanthEngine;

namespace ZanthTests
{
    public static class GUISkinChecks
    {
        static GUIStyle Named(string name)
        {
            GUIStyle style = new GUIStyle();
            style.name = name;
            return style;
        }

        // A new skin named "Hud" with the custom styles (none), "Title", "title" and "Button": how
        // many of the twenty built-in names find their own slot through both lookups (in the case
        // given and in upper case), then which style each other name finds.
        public static string StylesByName()
        {
            GUISkin skin = ScriptableObject.CreateInstance<GUISkin>();
            skin.name = "Hud";
            GUIStyle title = Named("Title");
            GUIStyle lowerTitle = Named("title");
            GUIStyle button = Named("Button");
            skin.customStyles = new GUIStyle[] { null, title, lowerTitle, button };
            string[] names = {
                "box", "button", "toggle", "label", "textfield", "textarea", "window", "horizontalslider",
                "horizontalsliderthumb", "verticalslider", "verticalsliderthumb", "horizontalscrollbar",
                "horizontalscrollbarthumb", "horizontalscrollbarleftbutton", "horizontalscrollbarrightbutton",
                "verticalscrollbar", "verticalscrollbarthumb", "verticalscrollbarupbutton", "verticalscrollbardownbutton",
                "scrollview",
            };
            GUIStyle[] slots = {
                skin.box, skin.button, skin.toggle, skin.label, skin.textField, skin.textArea, skin.window,
                skin.horizontalSlider, skin.horizontalSliderThumb, skin.verticalSlider, skin.verticalSliderThumb,
                skin.horizontalScrollbar, skin.horizontalScrollbarThumb, skin.horizontalScrollbarLeftButton,
                skin.horizontalScrollbarRightButton, skin.verticalScrollbar, skin.verticalScrollbarThumb,
                skin.verticalScrollbarUpButton, skin.verticalScrollbarDownButton, skin.scrollView,
            };
            int found = 0;
            for (int i = 0; i < names.Length; ++i)
                if (ReferenceEquals(skin.FindStyle(names[i]), slots[i]) &&
                    ReferenceEquals(skin.GetStyle(names[i].ToUpperInvariant()), slots[i]))
                    ++found;
            return found + " " + Which(skin.FindStyle("TITLE"), title, lowerTitle) + " " +
                   Which(skin.GetStyle("title"), title, lowerTitle) + " " +
                   (ReferenceEquals(skin.FindStyle("Button"), skin.button) ? "built-in" : "custom") + " " +
                   (skin.FindStyle("Missing") == null) + " " + (skin.FindStyle(null) == null);
        }

        static string Which(GUIStyle style, GUIStyle first, GUIStyle second)
        {
            return ReferenceEquals(style, first) ? "first" : ReferenceEquals(style, second) ? "second" : "other";
        }

        // Style names written where styles go, under a skin "Hud" and then under a skin "Menu", each
        // with a custom style "Title" of its own: which style each name gave (the skin's button, the
        // current skin's title), then a name neither has, which gives a new style.
        public static string StylesFromTheirNames()
        {
            GUISkin hud = ScriptableObject.CreateInstance<GUISkin>();
            hud.name = "Hud";
            hud.customStyles = new GUIStyle[] { Named("Title") };
            GUISkin menu = ScriptableObject.CreateInstance<GUISkin>();
            menu.name = "Menu";
            menu.customStyles = new GUIStyle[] { Named("Title") };
            try
            {
                GUI.skin = hud;
                GUIStyle button = "button";
                GUIStyle hudTitle = "title";
                GUI.skin = menu;
                GUIStyle menuTitle = "Title";
                GUIStyle missing = "Missing";
                return ReferenceEquals(button, hud.button) + " " + ReferenceEquals(hudTitle, hud.customStyles[0]) + " " +
                       ReferenceEquals(menuTitle, menu.customStyles[0]) + " '" + missing.name + "' " +
                       ReferenceEquals(missing, GUIStyle.none);
            }
            finally
            {
                GUI.skin = null;
            }
        }

        // A name the skin does not have, asked twice: each answer is a new style of no name, none of
        // the skin's, and changing one leaves the next alone.
        public static string MissingStyle()
        {
            GUISkin skin = ScriptableObject.CreateInstance<GUISkin>();
            skin.name = "Hud";
            skin.customStyles = new GUIStyle[] { Named("Title") };
            GUIStyle first = skin.GetStyle("Missing");
            first.fontSize = 40;
            GUIStyle second = skin.GetStyle("Missing");
            return (first != null) + " '" + first.name + "' " + ReferenceEquals(first, second) + " " + second.fontSize + " " +
                   ReferenceEquals(first, skin.customStyles[0]) + " " + ReferenceEquals(first, GUIStyle.none);
        }
    }
}
