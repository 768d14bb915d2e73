#pragma once
// One deferred callback that targets an engine object by instance id, embedded in the objects of
// other subsystems (asynchronous load and web operations). The target is looked up when the
// callback runs, so an object destroyed in between is loaded again or skipped. Main thread.

class Object;

class CallbackHolder
{
public:
    typedef void (*Callback)(Object* object, void* userData);
    typedef void (*Cleanup)(void* userData);
    // Finds the object with an instance id in memory, else loads it from its serialized file; null
    // when neither works. Installed by the object model.
    typedef Object* (*ObjectResolver)(int instanceID);

    CallbackHolder() = default;
    virtual ~CallbackHolder() = default;

    // `instanceID` is the target object's instance id, 0 for none.
    void Set(Callback callback, int instanceID, void* userData, Cleanup cleanup);
    // Runs the callback with the target (skipped when the target cannot be had), then the cleanup;
    // the holder is empty afterwards. Does nothing when empty.
    void Invoke();
    // Runs only the cleanup and empties the holder.
    void Cancel();

    bool IsSet() const { return m_Callback != nullptr; }

    static void SetObjectResolver(ObjectResolver resolver);

private:
    Callback m_Callback = nullptr;
    Cleanup m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    int m_InstanceID = 0;
};
