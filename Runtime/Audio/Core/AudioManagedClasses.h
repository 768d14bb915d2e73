#pragma once
// AudioManagedClasses: the one record of the managed handles audio and video call into, all looked
// up by name in "ZanthEngine.dll", namespace "ZanthEngine": the clip's PCM reader and set-position
// entries (copied into the stream record of a clip made for scripts), the static notice of an
// audio configuration change, and the camera device structure the device list is made of. Built on
// the first request and again after every domain load (its build and release are the scripting
// runtime's init and cleanup callbacks), freed before a domain unloads.
//
// Main thread. Readers take the field they need from the record at each use and keep no copy of the
// record pointer; kit threads never read it (they use the copies a clip keeps).

#include "Runtime/Mono/ScriptingAPI.h"

struct AudioManagedClasses
{
    // "AudioClip" "InvokePCMReaderCallback_Internal": one argument, a float array.
    ScriptingMethod invokePCMReaderCallback;
    // "AudioClip" "InvokePCMSetPositionCallback_Internal": one int argument.
    ScriptingMethod invokePCMSetPositionCallback;
    // "AudioSettings" "InvokeOnAudioConfigurationChanged": static, one bool argument.
    ScriptingMethod invokeOnAudioConfigurationChanged;
    // "WebCamDevice"; null without a message when missing.
    ScriptingClassPtr webCamDevice;
};

// The record, built on the first call, which also registers the build and release with the
// scripting runtime's init and cleanup lists (once). A missing method leaves its empty handle and
// logs "Unable to find method %s in [%s]%s.%s". Null only when the record cannot be allocated.
AudioManagedClasses* GetAudioManagedClasses();
// A new record (label ScriptManager) filled in field order, published at once; a record held
// before is neither read nor freed.
void CreateAudioManagedClasses();
// Frees the record and publishes null.
void DestroyAudioManagedClasses();
