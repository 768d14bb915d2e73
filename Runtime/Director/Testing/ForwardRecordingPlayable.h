#pragma once
// A playable for tests of the base operations: it writes each forwarded call into a shared log
// (its name and the three values) before handing the call on as the base does, and answers a
// managed class the test picks.
#include "Runtime/Director/Playable.h"

#include <cstdint>
#include <string>
#include <vector>

struct ForwardedCall
{
    std::string playable;
    uintptr_t values[3];
};

class ForwardRecordingPlayable : public Playable
{
public:
    ForwardRecordingPlayable(const char* name, std::vector<ForwardedCall>* log, ScriptingClassPtr scriptClass = nullptr)
        : Playable(kPlayableKindGeneric), m_Name(name), m_Log(log), m_ScriptClass(scriptClass)
    {
    }
    void ForwardToInputs(uintptr_t first, uintptr_t second, uintptr_t third) override
    {
        m_Log->push_back(ForwardedCall{m_Name, {first, second, third}});
        Playable::ForwardToInputs(first, second, third);
    }
    ScriptingClassPtr GetScriptClass() const override { return m_ScriptClass; }

private:
    std::string m_Name;
    std::vector<ForwardedCall>* m_Log;
    ScriptingClassPtr m_ScriptClass;
};
