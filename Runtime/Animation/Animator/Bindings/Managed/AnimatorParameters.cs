namespace ZanthEngine
{
    // An Animator's parameters by name or by the name's hash (Animator.StringToHash): a failed call
    // raises nothing, a getter then answers 0, 0.0 or false.
    public partial class Animator
    {
        public void SetFloat(string name, float value) { SetFloatString(name, value); }
        public void SetFloat(int id, float value) { SetFloatID(id, value); }
        // Moves the parameter toward value, the more of the way the larger deltaTime is beside dampTime.
        public void SetFloat(string name, float value, float dampTime, float deltaTime) { SetFloatStringDamp(name, value, dampTime, deltaTime); }
        public void SetFloat(int id, float value, float dampTime, float deltaTime) { SetFloatIDDamp(id, value, dampTime, deltaTime); }
        public float GetFloat(string name) { return GetFloatString(name); }
        public float GetFloat(int id) { return GetFloatID(id); }
        public void SetBool(string name, bool value) { SetBoolString(name, value); }
        public void SetBool(int id, bool value) { SetBoolID(id, value); }
        public bool GetBool(string name) { return GetBoolString(name); }
        public bool GetBool(int id) { return GetBoolID(id); }
        public void SetInteger(string name, int value) { SetIntegerString(name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(id, value); }
        public int GetInteger(string name) { return GetIntegerString(name); }
        public int GetInteger(int id) { return GetIntegerID(id); }
        public void SetTrigger(string name) { SetTriggerString(name); }
        public void SetTrigger(int id) { SetTriggerID(id); }
        public void ResetTrigger(string name) { ResetTriggerString(name); }
        public void ResetTrigger(int id) { ResetTriggerID(id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(id); }
    }
}
