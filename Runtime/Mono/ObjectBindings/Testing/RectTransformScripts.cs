// What the RectTransform binding tests run on the real runtime: reads and writes of the layout
// members by name, answered as float arrays, and refusals as "ExceptionClass:message".
using System;
using System.Collections.Generic;
using System.Reflection;
using ZanthEngine;

namespace ZanthTests
{
    // Counts "OnRectTransformDimensionsChange" on its game object.
    public class RectDimensionsRecorder : MonoBehaviour
    {
        public static int s_Count;

        void OnRectTransformDimensionsChange() { ++s_Count; }
    }

    public static class RectTransformCalls
    {
        static Vector2 Vec(float x, float y)
        {
            Vector2 v;
            v.x = x;
            v.y = y;
            return v;
        }

        // Rect keeps its four floats private; the tests read them by name.
        static float RectField(Rect rect, string name)
        {
            return (float)typeof(Rect).GetField(name, BindingFlags.NonPublic | BindingFlags.Instance).GetValue(rect);
        }

        public static int TakeDimensionChanges()
        {
            int count = RectDimensionsRecorder.s_Count;
            RectDimensionsRecorder.s_Count = 0;
            return count;
        }

        public static float[] Get(RectTransform t, string member)
        {
            Vector2 v;
            switch (member)
            {
                case "anchorMin": v = t.anchorMin; break;
                case "anchorMax": v = t.anchorMax; break;
                case "anchoredPosition": v = t.anchoredPosition; break;
                case "sizeDelta": v = t.sizeDelta; break;
                case "pivot": v = t.pivot; break;
                case "rect":
                    Rect r = t.rect;
                    return new float[] { RectField(r, "m_XMin"), RectField(r, "m_YMin"), RectField(r, "m_Width"), RectField(r, "m_Height") };
                default: throw new ArgumentException(member);
            }
            return new float[] { v.x, v.y };
        }

        public static string Set(RectTransform t, string member, float x, float y)
        {
            return TransformCalls.Outcome(() =>
            {
                Vector2 v = Vec(x, y);
                switch (member)
                {
                    case "anchorMin": t.anchorMin = v; break;
                    case "anchorMax": t.anchorMax = v; break;
                    case "anchoredPosition": t.anchoredPosition = v; break;
                    case "sizeDelta": t.sizeDelta = v; break;
                    case "pivot": t.pivot = v; break;
                    default: throw new ArgumentException(member);
                }
            });
        }

        // The driven-property members after setting them: "<object or null> <properties>".
        public static string DrivenAfterSetting(RectTransform t, ZanthEngine.Object driver, int properties)
        {
            t.drivenByObject = driver;
            t.drivenProperties = properties;
            ZanthEngine.Object read = t.drivenByObject;
            return ((object)read == null ? "null" : "object") + " " + t.drivenProperties;
        }

        public static bool CanRecordModifications() { return DrivenRectTransformTracker.CanRecordModifications(); }

        // Every bound member on a RectTransform whose engine object is gone; the members that did not
        // raise the empty NullReferenceException, "name=outcome" joined by ";".
        public static string EveryMemberOnAMissingRectTransform(RectTransform gone, ZanthEngine.Object anything)
        {
            var calls = new List<KeyValuePair<string, Action>>();
            Action<string, Action> add = (name, action) => calls.Add(new KeyValuePair<string, Action>(name, action));
            Vector2 v = Vec(1, 2);
            add("INTERNAL_get_rect", () => { var x = gone.rect; });
            add("INTERNAL_get_anchorMin", () => { var x = gone.anchorMin; });
            add("INTERNAL_set_anchorMin", () => gone.anchorMin = v);
            add("INTERNAL_get_anchorMax", () => { var x = gone.anchorMax; });
            add("INTERNAL_set_anchorMax", () => gone.anchorMax = v);
            add("INTERNAL_get_anchoredPosition", () => { var x = gone.anchoredPosition; });
            add("INTERNAL_set_anchoredPosition", () => gone.anchoredPosition = v);
            add("INTERNAL_get_sizeDelta", () => { var x = gone.sizeDelta; });
            add("INTERNAL_set_sizeDelta", () => gone.sizeDelta = v);
            add("INTERNAL_get_pivot", () => { var x = gone.pivot; });
            add("INTERNAL_set_pivot", () => gone.pivot = v);
            add("get_drivenByObject", () => { var x = gone.drivenByObject; });
            add("set_drivenByObject", () => gone.drivenByObject = anything);
            add("get_drivenProperties", () => { var x = gone.drivenProperties; });
            add("set_drivenProperties", () => gone.drivenProperties = 3);
            List<string> wrong = new List<string>();
            foreach (var call in calls)
            {
                string outcome = TransformCalls.Outcome(call.Value);
                if (outcome != "NullReferenceException:")
                    wrong.Add(call.Key + "=" + outcome);
            }
            return string.Join(";", wrong.ToArray());
        }
    }
}
