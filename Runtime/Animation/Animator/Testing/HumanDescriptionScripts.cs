// Scripts of the human description tests: a description made the way a script makes one, and a
// reader that prints every field, so that the tests see the values through the script's own view.
using System.Globalization;
using System.Reflection;
using System.Text;
using ZanthEngine;

namespace ZanthTests
{
    public static class HumanDescriptions
    {
        static string F(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return "(" + F(v.x) + " " + F(v.y) + " " + F(v.z) + ")"; }
        static string Q(Quaternion q) { return "(" + F(q.x) + " " + F(q.y) + " " + F(q.z) + " " + F(q.w) + ")"; }
        static string S(string text) { return text == null ? "null" : "'" + text + "'"; }

        static readonly FieldInfo s_UseDefaultValues =
            typeof(HumanLimit).GetField("m_UseDefaultValues", BindingFlags.NonPublic | BindingFlags.Instance);

        // The stored number itself: scripts of older data may leave numbers other than 0 and 1.
        static int RawUseDefaultValues(HumanLimit limit) { return (int)s_UseDefaultValues.GetValue(limit); }
        static HumanLimit WithRawUseDefaultValues(HumanLimit limit, int value)
        {
            object boxed = limit;
            s_UseDefaultValues.SetValue(boxed, value);
            return (HumanLimit)boxed;
        }

        // Human bone i is "Bone<i>" standing for "Human<i>" with limits built from i; the stored
        // use-default-values of bone i is useDefaultValues[i]. The skeleton array is left null
        // unless skeletonCount is positive.
        public static HumanDescription Make(int[] useDefaultValues, int skeletonCount)
        {
            HumanDescription d = new HumanDescription();
            d.human = new HumanBone[useDefaultValues.Length];
            for (int i = 0; i < d.human.Length; ++i)
            {
                HumanLimit limit = new HumanLimit();
                limit.min = new Vector3 { x = -10 * (i + 1), y = -20, z = -30 };
                limit.max = new Vector3 { x = 10 * (i + 1), y = 20, z = 30 };
                limit.center = new Vector3 { x = i, y = 0.5f, z = -0.25f };
                limit.axisLength = 0.125f * (i + 1);
                d.human[i].boneName = "Bone" + i;
                d.human[i].humanName = "Human" + i;
                d.human[i].limit = WithRawUseDefaultValues(limit, useDefaultValues[i]);
            }
            if (skeletonCount > 0)
            {
                d.skeleton = new SkeletonBone[skeletonCount];
                for (int i = 0; i < skeletonCount; ++i)
                {
                    d.skeleton[i].name = "Node" + i;
                    d.skeleton[i].parentName = i == 0 ? "" : "Node" + (i - 1);
                    d.skeleton[i].position = new Vector3 { x = i, y = 2 * i, z = 3 };
                    d.skeleton[i].rotation = new Quaternion { x = 0, y = 0.6f, z = 0, w = 0.8f };
                    d.skeleton[i].scale = new Vector3 { x = 1, y = 1 + i, z = 1 };
                }
            }
            d.armTwist = 0.1f;
            d.foreArmTwist = 0.2f;
            d.upperLegTwist = 0.3f;
            d.legTwist = 0.4f;
            d.armStretch = 0.01f;
            d.legStretch = 0.02f;
            d.feetSpacing = 0.7f;
            d.hasTranslationDoF = true;
            return d;
        }

        // Every field on one line: the settings and flag, then each human and skeleton bone.
        public static string Describe(HumanDescription d)
        {
            StringBuilder s = new StringBuilder();
            s.Append("settings=").Append(F(d.armTwist)).Append(" ").Append(F(d.foreArmTwist)).Append(" ");
            s.Append(F(d.upperLegTwist)).Append(" ").Append(F(d.legTwist)).Append(" ").Append(F(d.armStretch)).Append(" ");
            s.Append(F(d.legStretch)).Append(" ").Append(F(d.feetSpacing)).Append(" tdof=").Append(d.hasTranslationDoF);
            s.Append(" human=").Append(d.human == null ? "null" : d.human.Length.ToString());
            if (d.human != null)
                foreach (HumanBone b in d.human)
                {
                    s.Append(" [").Append(S(b.boneName)).Append(" ").Append(S(b.humanName)).Append(" ");
                    s.Append(V(b.limit.min)).Append(" ").Append(V(b.limit.max)).Append(" ").Append(V(b.limit.center));
                    s.Append(" ").Append(F(b.limit.axisLength)).Append(" ").Append(RawUseDefaultValues(b.limit)).Append("]");
                }
            s.Append(" skeleton=").Append(d.skeleton == null ? "null" : d.skeleton.Length.ToString());
            if (d.skeleton != null)
                foreach (SkeletonBone b in d.skeleton)
                {
                    s.Append(" [").Append(S(b.name)).Append(" ").Append(S(b.parentName)).Append(" ").Append(V(b.position));
                    s.Append(" ").Append(Q(b.rotation)).Append(" ").Append(V(b.scale)).Append("]");
                }
            return s.ToString();
        }
    }
}
