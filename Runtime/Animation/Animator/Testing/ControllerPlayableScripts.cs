// Scripts of the controller playable binding tests: the playable made and driven through its
// managed handle, each call answering with text (a raised exception as its type and message).
using System;
using System.Collections.Generic;
using System.Reflection;
using ZanthEngine;
using ZanthEngine.Experimental.Director;

namespace ZanthTests
{
    public static class ControllerPlayableCalls
    {
        public static AnimatorControllerPlayable Create(RuntimeAnimatorController controller)
        {
            return AnimatorControllerPlayable.Create(controller);
        }

        public static AnimatorControllerPlayable Default() { return new AnimatorControllerPlayable(); }

        public static string Controller(AnimatorControllerPlayable playable, RuntimeAnimatorController expected)
        {
            RuntimeAnimatorController bound = playable.animatorController;
            return bound == null ? "none" : (ReferenceEquals(bound, expected) ? "same" : "other");
        }

        public static string Hashes(string name)
        {
            return AnimatorControllerPlayable.StringToHash(null) + " " + AnimatorControllerPlayable.StringToHash("") + " " +
                   AnimatorControllerPlayable.StringToHash(name);
        }

        // One parameter call named by its method and argument kind: "SetFloat" with a string or an
        // int key, an optional value; the answer is the getter's value, or "-" for a setter.
        public static string Parameter(AnimatorControllerPlayable playable, string call, string name, int id, bool byName, float value)
        {
            return ScriptText.Guard(() =>
            {
                switch (call)
                {
                    case "GetFloat": return (byName ? playable.GetFloat(name) : playable.GetFloat(id)).ToString();
                    case "GetInteger": return (byName ? playable.GetInteger(name) : playable.GetInteger(id)).ToString();
                    case "GetBool": return (byName ? playable.GetBool(name) : playable.GetBool(id)).ToString();
                    case "IsParameterControlledByCurve":
                        return (byName ? playable.IsParameterControlledByCurve(name) : playable.IsParameterControlledByCurve(id)).ToString();
                    case "SetFloat": if (byName) playable.SetFloat(name, value); else playable.SetFloat(id, value); return "-";
                    case "SetInteger": if (byName) playable.SetInteger(name, (int)value); else playable.SetInteger(id, (int)value); return "-";
                    case "SetBool": if (byName) playable.SetBool(name, value != 0); else playable.SetBool(id, value != 0); return "-";
                    case "SetTrigger": if (byName) playable.SetTrigger(name); else playable.SetTrigger(id); return "-";
                    case "ResetTrigger": if (byName) playable.ResetTrigger(name); else playable.ResetTrigger(id); return "-";
                }
                return "unknown call";
            });
        }

        public static string ParameterList(AnimatorControllerPlayable playable)
        {
            AnimatorControllerParameter[] parameters = playable.parameters;
            if (parameters == null)
                return "null";
            string text = playable.parameterCount + ":";
            foreach (AnimatorControllerParameter parameter in parameters)
                text += " " + ScriptText.Fields(parameter);
            return text;
        }

        public static string Layers(AnimatorControllerPlayable playable, string name)
        {
            return playable.layerCount + " [" + playable.GetLayerName(0) + "] " + playable.GetLayerIndex(name) + " " +
                   playable.GetLayerIndex("NoSuchLayer") + " " + playable.GetLayerWeight(0) + " " + playable.GetLayerWeight(1) + " " +
                   playable.GetLayerWeight(playable.layerCount == 0 ? 1 : playable.layerCount);
        }

        public static string SetLayerWeight(AnimatorControllerPlayable playable, int layer, float weight)
        {
            playable.SetLayerWeight(layer, weight);
            return playable.GetLayerWeight(layer).ToString();
        }

        // Current state, next state and transition of a layer, each record's fields, and the
        // transition flag.
        public static string States(AnimatorControllerPlayable playable, int layer)
        {
            return "[" + ScriptText.Fields(playable.GetCurrentAnimatorStateInfo(layer)) + "] [" + ScriptText.Fields(playable.GetNextAnimatorStateInfo(layer)) +
                   "] [" + ScriptText.Fields(playable.GetAnimatorTransitionInfo(layer)) + "] " + playable.IsInTransition(layer);
        }

        public static string HasStates(AnimatorControllerPlayable playable, int layer, int a, int b, int c, int d)
        {
            return playable.HasState(layer, a) + " " + playable.HasState(layer, b) + " " + playable.HasState(layer, c) + " " +
                   playable.HasState(layer, d);
        }

        public static string ResolveHash(AnimatorControllerPlayable playable, int hash) { return "[" + playable.ResolveHash(hash) + "]"; }

        public static string Play(AnimatorControllerPlayable playable, string how, int state, int layer, float time, float duration)
        {
            return ScriptText.Guard(() =>
            {
                switch (how)
                {
                    case "Play": playable.Play(state, layer, time); break;
                    case "PlayInFixedTime": playable.PlayInFixedTime(state, layer, time); break;
                    case "CrossFade": playable.CrossFade(state, duration, layer, time); break;
                    case "CrossFadeInFixedTime": playable.CrossFadeInFixedTime(state, duration, layer, time); break;
                }
                return "-";
            });
        }

        static string ClipList(IEnumerable<AnimatorClipInfo> clips)
        {
            string text = "";
            foreach (AnimatorClipInfo clip in clips)
                text += " (" + ScriptText.Fields(clip) + ")";
            return text;
        }

        public static string Clips(AnimatorControllerPlayable playable, int layer)
        {
            AnimatorClipInfo[] current = playable.GetCurrentAnimatorClipInfo(layer);
            AnimatorClipInfo[] next = playable.GetNextAnimatorClipInfo(layer);
            if (current == null || next == null)
                return "null";
            return playable.GetCurrentAnimatorClipInfoCount(layer) + ClipList(current) + " / " +
                   playable.GetNextAnimatorClipInfoCount(layer) + ClipList(next);
        }

        // Fills a list whose array already holds eight marked items: whether the array was kept,
        // the count, the version's growth and the items.
        public static string ClipsIntoList(AnimatorControllerPlayable playable, int layer, bool current)
        {
            List<AnimatorClipInfo> list = new List<AnimatorClipInfo>(8);
            object marked = new AnimatorClipInfo();
            typeof(AnimatorClipInfo).GetField("m_ClipInstanceID", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(marked, -7);
            for (int i = 0; i < 8; ++i)
                list.Add((AnimatorClipInfo)marked);
            FieldInfo items = typeof(List<AnimatorClipInfo>).GetField("_items", BindingFlags.Instance | BindingFlags.NonPublic);
            FieldInfo version = typeof(List<AnimatorClipInfo>).GetField("_version", BindingFlags.Instance | BindingFlags.NonPublic);
            object array = items.GetValue(list);
            int before = (int)version.GetValue(list);
            if (current)
                playable.GetCurrentAnimatorClipInfo(layer, list);
            else
                playable.GetNextAnimatorClipInfo(layer, list);
            AnimatorClipInfo[] after = (AnimatorClipInfo[])items.GetValue(list);
            return (ReferenceEquals(array, after) ? "kept" : "new") + " " + list.Count + " +" + ((int)version.GetValue(list) - before) +
                   ClipList(list) + " then" + ClipList(new ArraySegment<AnimatorClipInfo>(after, list.Count, after.Length - list.Count));
        }

        public static string ClipsIntoNoList(AnimatorControllerPlayable playable)
        {
            return ScriptText.Guard(() => { playable.GetCurrentAnimatorClipInfo(0, null); return "-"; });
        }

        // The same calls on a handle that names nothing: each raises before it runs.
        public static string BadHandleCalls(AnimatorControllerPlayable playable)
        {
            string[] answers =
            {
                ScriptText.Guard(() => playable.GetFloat("Speed").ToString()),
                ScriptText.Guard(() => { playable.SetInteger(5, 1); return "-"; }),
                ScriptText.Guard(() => playable.IsParameterControlledByCurve(5).ToString()),
                ScriptText.Guard(() => playable.parameterCount.ToString()),
                ScriptText.Guard(() => playable.parameters.Length.ToString()),
                ScriptText.Guard(() => playable.layerCount.ToString()),
                ScriptText.Guard(() => playable.HasState(0, 5).ToString()),
                ScriptText.Guard(() => playable.GetCurrentAnimatorClipInfoCount(0).ToString()),
                ScriptText.Guard(() => { playable.Play(5); return "-"; }),
                ScriptText.Guard(() => ScriptText.Fields(playable.GetCurrentAnimatorStateInfo(0))),
                ScriptText.Guard(() => playable.ResolveHash(5)),
            };
            return string.Join("\n", answers);
        }
    }
}
