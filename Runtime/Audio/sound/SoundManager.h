#pragma once
// SoundManager: the owner of the audio system's shared sounds and of every voice (the sound layer
// over the kit). The AudioManager makes it with every start of the sound system and deletes it
// before the kit closes; everything else reaches it through GetSoundManager. Its lists hold the
// sounds still loading, the loaded ones, the ones queued for disposal, every voice and the clips
// whose data changed at run time. Until the sound layer's handles and voices exist the lists stay
// empty, so the frame update has nothing to do and the destruction's waits end at once.
//
// Main thread: every operation reports a call from another thread ("Function %s may only be
// called from main thread!") and then does its work all the same.

// An intrusive list of the sound layer: circular, doubly linked, its head pointing at itself when
// empty; a node is in a list exactly while its previous pointer is set.
struct SoundListNode
{
    SoundListNode* previous = nullptr;
    SoundListNode* next = nullptr;
    void* owner = nullptr;
};

class SoundListHead
{
public:
    SoundListHead()
    {
        m_Head.previous = &m_Head;
        m_Head.next = &m_Head;
    }
    SoundListHead(const SoundListHead&) = delete;
    SoundListHead& operator=(const SoundListHead&) = delete;
    bool IsEmpty() const { return m_Head.next == &m_Head; }
    // Unlinks every node without telling the owners.
    void UnlinkAll();

private:
    SoundListNode m_Head;
};

class SoundManager
{
public:
    // Empty lists; registers the exit-play-mode pass.
    SoundManager();
    // Unregisters the pass, waits (updating the kit) until no sound loads, disposes the loaded
    // sounds and flushes the disposal queue; then forgets the voices and clips still listed.
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // The frame update after the AudioManager's: voices, loading sounds, then the disposal queue.
    void Update();
    // Blocks, updating this manager and the kit every 10 ms, until the disposal queue is empty.
    void FlushDisposedSounds();
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();

    bool HasLoadingSounds() const { return !m_LoadingSounds.IsEmpty(); }
    bool HasDisposedSounds() const { return !m_DisposedSounds.IsEmpty(); }

private:
    SoundListHead m_AllChannels;
    SoundListHead m_LoadingSounds;
    SoundListHead m_LoadedSounds;
    SoundListHead m_DisposedSounds;
    SoundListHead m_ModifiedClips;
};

// The AudioManager's sound manager; null while sound is down.
SoundManager* GetSoundManager();

// Logs "Function %s may only be called from main thread!" with the text when the caller is not the
// main thread; the caller goes on either way.
void CheckIsMainThread(const char* function);
