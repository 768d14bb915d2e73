#pragma once
// CloudWebServicesManager (class 301, global manager slot 20): owns one service handler per cloud
// service type and steps every started handler once per frame from player-loop position 9. It
// stores no fields. Main thread.

#include "Runtime/BaseClasses/GameManager.h"

#include <cstdint>
#include <list>
#include <map>

class CloudServiceHandler;
class TypeRegistry;

extern ClassRecord g_CloudWebServicesManagerClassRecord;

class CloudWebServicesManager : public GlobalGameManager
{
public:
    enum { kClassID = 301, kUpdatePosition = 9 };

    CloudWebServicesManager(MemoryLabel label, ObjectCreationMode mode);
    ~CloudWebServicesManager() override;
    const ClassRecord* GetClassRecord() const override;

    // The handler of the type, made on first request for "Analytics" and "Editor"; null for any
    // other type. The map keeps one reference; a caller that keeps the handler adds its own.
    CloudServiceHandler* GetServiceHandler(int32_t type);
    // Steps the started handlers in start order; a handler that answers true leaves the list.
    void Update();
    void AddToUpdateList(CloudServiceHandler* handler);
    void RemoveFromUpdateList(CloudServiceHandler* handler);
    void EraseHandler(CloudServiceHandler* handler);
    // Releases the map's reference of every handler and empties the map.
    void ReleaseAllHandlers();

    size_t GetHandlerCount() const { return m_Handlers.size(); }
    size_t GetUpdateListSize() const { return m_UpdateList.size(); }

    DECLARE_OBJECT_SERIALIZE();

private:
    std::map<int32_t, CloudServiceHandler*> m_Handlers;
    std::list<CloudServiceHandler*> m_UpdateList;
};

CloudWebServicesManager* GetCloudWebServicesManager();
CloudWebServicesManager* GetCloudWebServicesManagerOrNull();

// Registers class 301 with the type registry (when there is one and it lacks the class); the
// factory's first manager installs the update at player-loop position 9.
void RegisterCloudWebServicesClasses(TypeRegistry& registry);
// Once per process, from the player's module registrations.
void RegisterCloudWebServicesModule();
