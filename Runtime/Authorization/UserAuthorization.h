#pragma once
// Scripts ask the user for permission to use the web camera or the microphone and test whether
// they have it. The player keeps one process-wide authorization state: a request that is already
// satisfied completes at once; otherwise a dialog object is made in the scene (by the per-frame
// update of the immediate-mode GUI) and stays until the user answers, after which the request's
// operation completes. On this platform both permissions are granted from the start. Only one
// request can be pending.
//
// Main thread; the only atomic step is the extra reference the state takes on a pending request.

#include "Runtime/SceneManager/AsyncOperation.h"

#include <cstdint>

class Component;

enum UserAuthorizationMode : uint32_t
{
    kUserAuthorizationWebCam = 1,
    kUserAuthorizationMicrophone = 2,
};

struct UserAuthorizationManager
{
    // Bits of UserAuthorizationMode; both from the start.
    uint32_t grantedModes;
    // The modes of the request being asked, 0 when none.
    uint32_t pendingMode;
    // The open request's operation (the state holds one reference), null when none.
    AsyncOperation* pendingOperation;
    // The dialog game object's instance id, 0 when none.
    int32_t dialogInstanceID;
};

UserAuthorizationManager& GetUserAuthorizationManager();

// The request's operation with one reference for the caller (Release it): done at once when the
// modes are granted already, or when another request is pending (an error is logged and that
// request stays as it is); else done once the user answered.
AsyncOperation* RequestUserAuthorization(uint32_t mode);
// Whether every bit of the mode is granted.
bool HasUserAuthorization(uint32_t mode);
uint32_t GetUserAuthorizationRequestMode_Internal();
// The user's answer to the pending request: a grant adds its modes; the request completes either
// way (its completion callback runs). `remember` is not used on this platform.
void ReplyToUserAuthorizationRequest(bool grant, bool remember);
// Back to the start: both modes granted, no pending request.
void ResetUserAuthorization();
// Once per frame, before the immediate-mode GUI runs: without a pending request an existing dialog
// object is destroyed (null answered); with one, the dialog object is made when there is none (an
// unnamed game object with a Transform and a "UserAuthorizationDialog", hide flags 1). Answers the
// object's "UserAuthorizationDialog" component (a native class of that name, else a script
// behaviour whose script class has that name), or null.
Component* UpdateUserAuthorizationDialog();

// The operation of a pending request: done once the state has no pending mode.
class UserAuthorizationRequestOperation : public AsyncOperation
{
public:
    explicit UserAuthorizationRequestOperation(MemoryLabel label) : AsyncOperation(label) {}
    bool IsDone() const override;
    float GetProgress() const override { return 0.0f; }
    void Execute() override {}
};

// The operation of a request that needed no question: always done.
class UserAuthorizationImmediateOperation : public AsyncOperation
{
public:
    explicit UserAuthorizationImmediateOperation(MemoryLabel label) : AsyncOperation(label) {}
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 0.0f; }
    void Execute() override {}
};
