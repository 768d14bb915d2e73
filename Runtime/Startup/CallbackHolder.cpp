#include "Runtime/Startup/CallbackHolder.h"

namespace
{
CallbackHolder::ObjectResolver g_CallbackHolderObjectResolver = nullptr;
}

void CallbackHolder::SetObjectResolver(ObjectResolver resolver)
{
    g_CallbackHolderObjectResolver = resolver;
}

void CallbackHolder::Set(Callback callback, int instanceID, void* userData, Cleanup cleanup)
{
    m_InstanceID = instanceID;
    m_Callback = callback;
    m_Cleanup = cleanup;
    m_UserData = userData;
}

void CallbackHolder::Invoke()
{
    if (m_Callback == nullptr)
        return;
    if (m_InstanceID != 0 && g_CallbackHolderObjectResolver != nullptr)
    {
        Object* object = g_CallbackHolderObjectResolver(m_InstanceID);
        if (object != nullptr)
            m_Callback(object, m_UserData);
    }
    if (m_Cleanup != nullptr)
        m_Cleanup(m_UserData);
    m_Callback = nullptr;
}

void CallbackHolder::Cancel()
{
    if (m_Callback == nullptr)
        return;
    if (m_Cleanup != nullptr)
        m_Cleanup(m_UserData);
    m_Callback = nullptr;
}
