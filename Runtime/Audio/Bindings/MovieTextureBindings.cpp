// The natives of the movie texture's block of area 72: each takes the engine object (the frame
// raises on a null one), calls one operation of the movie or reads one of its values.
#include "Runtime/Audio/Bindings/AudioBindingObjects.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"

float MovieTexture_Get_Custom_PropDuration(MovieTexture& self)
{
    return self.GetDuration();
}

// The three controls dispatch on the object's own class.
void MovieTexture_CUSTOM_INTERNAL_CALL_Play(MovieTexture& self)
{
    static_cast<BaseVideoTexture&>(self).Play();
}

void MovieTexture_CUSTOM_INTERNAL_CALL_Stop(MovieTexture& self)
{
    static_cast<BaseVideoTexture&>(self).Stop();
}

void MovieTexture_CUSTOM_INTERNAL_CALL_Pause(MovieTexture& self)
{
    static_cast<BaseVideoTexture&>(self).Pause();
}

bool MovieTexture_Get_Custom_PropLoop(MovieTexture& self)
{
    return self.GetLoop();
}

void MovieTexture_Set_Custom_PropLoop(MovieTexture& self, bool value)
{
    self.SetLoop(value);
}

bool MovieTexture_Get_Custom_PropIsPlaying(MovieTexture& self)
{
    return static_cast<BaseVideoTexture&>(self).IsPlaying();
}

bool MovieTexture_Get_Custom_PropIsReadyToPlay(MovieTexture& self)
{
    return self.IsReadyToPlay();
}

ScriptingObject* MovieTexture_Get_Custom_PropAudioClip(MovieTexture& self)
{
    return AudioWrapperOfInstanceID(self.GetAudioClipInstanceID());
}
