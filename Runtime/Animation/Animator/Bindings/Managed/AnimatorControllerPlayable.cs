using System;
using System.Collections.Generic;

namespace ZanthEngine.Experimental.Director
{
    // A handle to a native playable that runs an animator controller: the graph's node and the node
    // version it was made for, laid out as every playable handle is, so the engine reads and writes
    // it in place. A default value names nothing and every call on it raises.
    public partial struct AnimatorControllerPlayable
    {
        internal IntPtr node;
        internal int version;

        public static AnimatorControllerPlayable Create(RuntimeAnimatorController controller)
        {
            AnimatorControllerPlayable handle;
            InternalCreate(controller, out handle);
            return handle;
        }

        public RuntimeAnimatorController animatorController { get { return GetAnimatorControllerInternal(ref this); } }

        // Parameters, by name or by the name's hash.
        public float GetFloat(string name) { return GetFloatString(ref this, name); }
        public float GetFloat(int id) { return GetFloatID(ref this, id); }
        public void SetFloat(string name, float value) { SetFloatString(ref this, name, value); }
        public void SetFloat(int id, float value) { SetFloatID(ref this, id, value); }
        public bool GetBool(string name) { return GetBoolString(ref this, name); }
        public bool GetBool(int id) { return GetBoolID(ref this, id); }
        public void SetBool(string name, bool value) { SetBoolString(ref this, name, value); }
        public void SetBool(int id, bool value) { SetBoolID(ref this, id, value); }
        public int GetInteger(string name) { return GetIntegerString(ref this, name); }
        public int GetInteger(int id) { return GetIntegerID(ref this, id); }
        public void SetInteger(string name, int value) { SetIntegerString(ref this, name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(ref this, id, value); }
        public void SetTrigger(string name) { SetTriggerString(ref this, name); }
        public void SetTrigger(int id) { SetTriggerID(ref this, id); }
        public void ResetTrigger(string name) { ResetTriggerString(ref this, name); }
        public void ResetTrigger(int id) { ResetTriggerID(ref this, id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(ref this, name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(ref this, id); }
        public AnimatorControllerParameter[] parameters { get { return GetParametersArrayInternal(ref this); } }
        public int parameterCount { get { return GetParameterCountInternal(ref this); } }

        // Layers, states, transitions and clips.
        public int layerCount { get { return GetLayerCountInternal(ref this); } }
        public string GetLayerName(int layerIndex) { return GetLayerNameInternal(ref this, layerIndex); }
        public int GetLayerIndex(string layerName) { return GetLayerIndexInternal(ref this, layerName); }
        public float GetLayerWeight(int layerIndex) { return GetLayerWeightInternal(ref this, layerIndex); }
        public void SetLayerWeight(int layerIndex, float weight) { SetLayerWeightInternal(ref this, layerIndex, weight); }
        public AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex) { return GetCurrentAnimatorStateInfoInternal(ref this, layerIndex); }
        public AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex) { return GetNextAnimatorStateInfoInternal(ref this, layerIndex); }
        public AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex) { return GetAnimatorTransitionInfoInternal(ref this, layerIndex); }
        public AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layerIndex) { return GetCurrentAnimatorClipInfoInternal(ref this, layerIndex); }
        public AnimatorClipInfo[] GetNextAnimatorClipInfo(int layerIndex) { return GetNextAnimatorClipInfoInternal(ref this, layerIndex); }
        public void GetCurrentAnimatorClipInfo(int layerIndex, List<AnimatorClipInfo> clips) { GetAnimatorClipInfoInternal(0, 0, ref this, layerIndex, true, clips); }
        public void GetNextAnimatorClipInfo(int layerIndex, List<AnimatorClipInfo> clips) { GetAnimatorClipInfoInternal(0, 0, ref this, layerIndex, false, clips); }
        public int GetCurrentAnimatorClipInfoCount(int layerIndex) { return GetAnimatorClipInfoCountInternal(0, 0, ref this, layerIndex, true); }
        public int GetNextAnimatorClipInfoCount(int layerIndex) { return GetAnimatorClipInfoCountInternal(0, 0, ref this, layerIndex, false); }
        public bool IsInTransition(int layerIndex) { return IsInTransitionInternal(ref this, layerIndex); }
        public bool HasState(int layerIndex, int stateID) { return HasStateInternal(0, 0, ref this, layerIndex, stateID); }
        public string ResolveHash(int hash) { return ResolveHashInternal(ref this, hash); }

        // Requests the layer's next step carries out; layer -1 is the layer that has the state.
        public void Play(int stateNameHash, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            PlayInternal(0, 0, ref this, stateNameHash, layer, normalizedTime);
        }
        public void PlayInFixedTime(int stateNameHash, int layer = -1, float fixedTime = float.NegativeInfinity)
        {
            PlayInFixedTimeInternal(ref this, stateNameHash, layer, fixedTime);
        }
        public void CrossFade(int stateNameHash, float transitionDuration, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            CrossFadeInternal(ref this, stateNameHash, transitionDuration, layer, normalizedTime);
        }
        public void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer = -1, float fixedTime = 0.0f)
        {
            CrossFadeInFixedTimeInternal(ref this, stateNameHash, transitionDuration, layer, fixedTime);
        }
    }
}
