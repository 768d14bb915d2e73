// Scripts of the Animator's layer, state, transition and clip query tests, each answering with text:
// the records' fields in their declared order, the lists' arrays and versions, and every call on a
// missing Animator.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;
using ZanthEngine;

namespace ZanthTests
{
    public static class AnimatorInfoCalls
    {
        // Size, then each field's name and offset, as the marshaller lays the record out.
        static string Layout(Type type)
        {
            string text = Marshal.SizeOf(type).ToString();
            foreach (FieldInfo field in type.GetFields(BindingFlags.Instance | BindingFlags.NonPublic))
                text += " " + field.Name + "@" + Marshal.OffsetOf(type, field.Name);
            return text;
        }

        public static string Layouts()
        {
            return Layout(typeof(AnimatorStateInfo)) + "\n" + Layout(typeof(AnimatorTransitionInfo)) + "\n" + Layout(typeof(AnimatorClipInfo));
        }

        public static string Layers(Animator animator, string name)
        {
            return animator.layerCount + " [" + animator.GetLayerName(0) + "] [" + animator.GetLayerName(1) + "] " +
                   animator.GetLayerIndex(name) + " " + animator.GetLayerWeight(0) + " " + animator.GetLayerWeight(1);
        }

        public static string LayerIndex(Animator animator, string name) { return animator.GetLayerIndex(name).ToString(); }

        public static string LayerWeight(Animator animator, int layer) { return animator.GetLayerWeight(layer).ToString(); }

        public static string SetLayerWeight(Animator animator, int layer, float weight)
        {
            animator.SetLayerWeight(layer, weight);
            return animator.GetLayerWeight(layer).ToString();
        }

        // A state record whose short name, path and full path hold the CRC-32s of "Run", "Body.Run"
        // and "Base Layer.Run" and whose tag holds that of "Moving": which names and tags it answers.
        public static string NamesOfAState()
        {
            object record = new AnimatorStateInfo();
            Type type = typeof(AnimatorStateInfo);
            BindingFlags flags = BindingFlags.Instance | BindingFlags.NonPublic;
            type.GetField("m_Name", flags).SetValue(record, 1748754976);
            type.GetField("m_Path", flags).SetValue(record, unchecked((int)0xc3540a38u));
            type.GetField("m_FullPath", flags).SetValue(record, -827840423);
            type.GetField("m_Tag", flags).SetValue(record, unchecked((int)0x389ce5b0u));
            AnimatorStateInfo state = (AnimatorStateInfo)record;
            string text = "";
            foreach (string name in new string[] { "Run", "Body.Run", "Base Layer.Run", "Idle", "run", "" })
                text += state.IsName(name) + " ";
            return text + "| " + state.IsTag("Moving") + " " + state.IsTag("Run");
        }

        // The three records through their fields, the accessors scripts use, and the transition flag.
        public static string States(Animator animator, int layer)
        {
            AnimatorStateInfo current = animator.GetCurrentAnimatorStateInfo(layer);
            AnimatorTransitionInfo transition = animator.GetAnimatorTransitionInfo(layer);
            return "[" + ScriptText.Fields(current) + "] [" + ScriptText.Fields(animator.GetNextAnimatorStateInfo(layer)) + "] [" + ScriptText.Fields(transition) + "] " +
                   animator.IsInTransition(layer) + " | " + current.shortNameHash + " " + current.nameHash + " " + current.fullPathHash + " " +
                   current.normalizedTime + " " + current.length + " " + current.speed + " " + current.speedMultiplier + " " +
                   current.tagHash + " " + current.loop + " | " + transition.fullPathHash + " " + transition.userNameHash + " " +
                   transition.nameHash + " " + transition.normalizedTime + " " + transition.anyState;
        }

        static string Words(object record)
        {
            int size = Marshal.SizeOf(record.GetType());
            IntPtr buffer = Marshal.AllocHGlobal(size);
            try
            {
                Marshal.StructureToPtr(record, buffer, false);
                string text = "";
                for (int offset = 0; offset < size; offset += 4)
                    text += (text.Length > 0 ? " " : "") + Marshal.ReadInt32(buffer, offset).ToString("x8");
                return text;
            }
            finally
            {
                Marshal.FreeHGlobal(buffer);
            }
        }

        // The current and next state and the transition as the 32-bit words they marshal to.
        public static string StateWords(Animator animator, int layer)
        {
            return Words(animator.GetCurrentAnimatorStateInfo(layer)) + " | " + Words(animator.GetNextAnimatorStateInfo(layer)) + " | " +
                   Words(animator.GetAnimatorTransitionInfo(layer));
        }

        static string ClipList(IEnumerable<AnimatorClipInfo> clips)
        {
            string text = "";
            foreach (AnimatorClipInfo clip in clips)
                text += " (" + ScriptText.Fields(clip) + ")";
            return text;
        }

        public static string Clips(Animator animator, int layer)
        {
            AnimatorClipInfo[] current = animator.GetCurrentAnimatorClipInfo(layer);
            AnimatorClipInfo[] next = animator.GetNextAnimatorClipInfo(layer);
            if (current == null || next == null)
                return "null";
            return animator.GetCurrentAnimatorClipInfoCount(layer) + ClipList(current) + " / " +
                   animator.GetNextAnimatorClipInfoCount(layer) + ClipList(next);
        }

        // Whether each record's clip is the one expected ("same"), another object or none, and its weight.
        public static string ClipObjects(Animator animator, int layer, AnimationClip expected)
        {
            string text = "";
            foreach (AnimatorClipInfo info in animator.GetCurrentAnimatorClipInfo(layer))
                text += (text.Length > 0 ? " " : "") + Which(info.clip, expected) + ":" + info.weight;
            return text;
        }

        static string Which(object found, object expected)
        {
            if (ReferenceEquals(found, null))
                return "null";
            return ReferenceEquals(found, expected) ? "same" : "other " + found.GetType().Name;
        }

        static readonly FieldInfo s_Items = typeof(List<AnimatorClipInfo>).GetField("_items", BindingFlags.Instance | BindingFlags.NonPublic);
        static readonly FieldInfo s_Version = typeof(List<AnimatorClipInfo>).GetField("_version", BindingFlags.Instance | BindingFlags.NonPublic);

        // Fills a list whose array holds `held` marked items (none at all: a null array): whether the
        // array was kept, its length, the count, the version's growth, the items in use, then the rest.
        public static string ClipsIntoList(Animator animator, int layer, bool current, int held)
        {
            List<AnimatorClipInfo> list = new List<AnimatorClipInfo>(Math.Max(held, 0));
            object marked = new AnimatorClipInfo();
            typeof(AnimatorClipInfo).GetField("m_ClipInstanceID", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(marked, -7);
            for (int i = 0; i < held; ++i)
                list.Add((AnimatorClipInfo)marked);
            if (held == 0)
                s_Items.SetValue(list, null);
            object array = s_Items.GetValue(list);
            int before = (int)s_Version.GetValue(list);
            if (current)
                animator.GetCurrentAnimatorClipInfo(layer, list);
            else
                animator.GetNextAnimatorClipInfo(layer, list);
            AnimatorClipInfo[] after = (AnimatorClipInfo[])s_Items.GetValue(list);
            return (ReferenceEquals(array, after) ? "kept" : "new") + " " + (after == null ? "null" : after.Length.ToString()) + " " +
                   list.Count + " +" + ((int)s_Version.GetValue(list) - before) + ClipList(list) + " then" +
                   (after == null ? "" : ClipList(new ArraySegment<AnimatorClipInfo>(after, list.Count, after.Length - list.Count)));
        }

        public static object s_Churn;
        public static long s_Scrubbed;

        struct StackBlock
        {
            public long a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p;
        }

        // Overwrites the stack below the caller, where the engine's frames left the new array's
        // address: a stale copy there would pin the array and hide a lost reference.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
        static void Scrub(int depth)
        {
            StackBlock block = new StackBlock();
            block.a = depth;
            if (depth > 0)
                Scrub(depth - 1);
            s_Scrubbed += block.a + block.p;
        }

        public static List<AnimatorClipInfo> s_OldList;

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
        static void MakeOldList()
        {
            s_OldList = new List<AnimatorClipInfo>();
            s_Items.SetValue(s_OldList, null);
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
        static void Fill(Animator animator, int layer, List<AnimatorClipInfo> list)
        {
            animator.GetCurrentAnimatorClipInfo(layer, list);
        }

        // A list old enough to sit outside the nursery gets its new array from the engine; minor
        // collections then run over a churned nursery. The array survives them only when the engine
        // told the collector about the new reference.
        public static string ClipsIntoOldList(Animator animator, int layer)
        {
            // Held by a static field only, so that no stack slot pins it in the nursery while the
            // collections promote it.
            MakeOldList();
            Scrub(256);
            GC.Collect();
            GC.Collect();
            Fill(animator, layer, s_OldList);
            Scrub(256);
            for (int round = 0; round < 4; ++round)
            {
                for (int i = 0; i < 200000; ++i)
                    s_Churn = new int[6];
                GC.Collect(0);
            }
            List<AnimatorClipInfo> list = s_OldList;
            s_OldList = null;
            AnimatorClipInfo[] items = (AnimatorClipInfo[])s_Items.GetValue(list);
            return (items == null ? "null" : items.Length.ToString()) + " " + list.Count + ClipList(list);
        }

        // A null list raises before the list's version or anything else could change.
        public static string ClipsIntoNoList(Animator animator)
        {
            return ScriptText.Guard(() => { animator.GetCurrentAnimatorClipInfo(0, null); return "-"; });
        }

        // The lookup's object and the record's clip accessor for an id.
        public static string ClipObject(int instanceID, ZanthEngine.Object expected)
        {
            object info = new AnimatorClipInfo();
            typeof(AnimatorClipInfo).GetField("m_ClipInstanceID", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(info, instanceID);
            object found = typeof(AnimatorClipInfo)
                .GetMethod("ClipInstanceToScriptingObject", BindingFlags.Static | BindingFlags.NonPublic)
                .Invoke(null, new object[] { instanceID });
            return Which(found, expected) + " | " + Which(((AnimatorClipInfo)info).clip, expected);
        }

        // Every row on a destroyed Animator, one line each, then the version of the list it was handed.
        public static string MissingAnimatorCalls(Animator animator)
        {
            List<AnimatorClipInfo> list = new List<AnimatorClipInfo>();
            string[] answers =
            {
                ScriptText.Guard(() => animator.layerCount.ToString()),
                ScriptText.Guard(() => animator.GetLayerName(0)),
                ScriptText.Guard(() => animator.GetLayerIndex("Base Layer").ToString()),
                ScriptText.Guard(() => animator.GetLayerWeight(0).ToString()),
                ScriptText.Guard(() => { animator.SetLayerWeight(0, 0.5f); return "-"; }),
                ScriptText.Guard(() => ScriptText.Fields(animator.GetCurrentAnimatorStateInfo(0))),
                ScriptText.Guard(() => ScriptText.Fields(animator.GetNextAnimatorStateInfo(0))),
                ScriptText.Guard(() => ScriptText.Fields(animator.GetAnimatorTransitionInfo(0))),
                ScriptText.Guard(() => animator.GetCurrentAnimatorClipInfoCount(0).ToString()),
                ScriptText.Guard(() => animator.GetCurrentAnimatorClipInfo(0).Length.ToString()),
                ScriptText.Guard(() => { animator.GetCurrentAnimatorClipInfo(0, list); return "-"; }),
                ScriptText.Guard(() => animator.GetNextAnimatorClipInfoCount(0).ToString()),
                ScriptText.Guard(() => animator.GetNextAnimatorClipInfo(0).Length.ToString()),
                ScriptText.Guard(() => animator.IsInTransition(0).ToString()),
            };
            return string.Join("\n", answers) + "\nlist version " + s_Version.GetValue(list);
        }
    }
}
