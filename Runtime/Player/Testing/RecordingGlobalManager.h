#pragma once
// Test support: a global manager that records its frames and its quit reset into a trace, standing
// in for the managers of slots 13 and 14.

#include "Runtime/BaseClasses/GameManager.h"

#include <new>
#include <string>

class RecordingGlobalManager : public GlobalGameManager
{
public:
    RecordingGlobalManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    void ManagerUpdate() override { *trace += name + " "; }
    void ApplicationQuit() override { *trace += name + ":quit "; }

    // Made as a factory would and entered in the object table; destroyed with DestroyObjectNow.
    static RecordingGlobalManager* Create(const char* name, std::string& trace)
    {
        void* storage = NewWithLabel(sizeof(RecordingGlobalManager), kMemBaseObject, 16, __FILE__, __LINE__);
        RecordingGlobalManager* manager = new (storage) RecordingGlobalManager(kMemBaseObject, kCreateAndRegister);
        Object::AssignInstanceID(manager);
        manager->name = name;
        manager->trace = &trace;
        return manager;
    }

    std::string name;
    std::string* trace = nullptr;
};
