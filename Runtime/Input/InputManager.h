#pragma once
// InputManager: the global manager of slot 1. It holds the game's input configuration, the list of
// named axes (m_Axes, its only stored field), and the quit request that Application.Quit sets and
// Application.CancelQuit clears, which the main loop and the quit handshake read. The per-frame
// input state, the key-name table and the axis evaluation belong to the input subsystem proper; the
// axes' buttons are kept here as their stored key names until that table exists.
//
// Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct InputAxis
{
    InputAxis();

    InlineString m_Name;
    InlineString descriptiveName;
    InlineString descriptiveNegativeName;
    // Key names as stored.
    InlineString positiveButton;
    InlineString negativeButton;
    InlineString altPositiveButton;
    InlineString altNegativeButton;
    // 0 all joysticks, n joystick n.
    int32_t joyNum;
    // 0 key or mouse button, 1 mouse movement, 2 joystick axis; others are kept as stored.
    int32_t type;
    int32_t axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;

    static const char* GetTypeName() { return "InputAxis"; }
    // Version 3; the negative buttons are stored before the positive ones.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class InputManager : public GlobalGameManager
{
public:
    InputManager(MemoryLabel label, ObjectCreationMode mode);
    ~InputManager() override;
    const ClassRecord* GetClassRecord() const override;

    // Version 2: "m_Axes" and nothing else.
    DECLARE_OBJECT_SERIALIZE();

    // The factory of class 13, installed before the core classes register.
    static void InstallClassHooks();

    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }

    // Application.Quit sets the request and its companion flag; Application.CancelQuit clears both.
    bool QuitRequested() const { return m_QuitRequested; }
    bool QuitCompanionRequested() const { return m_QuitCompanionRequested; }
    void RequestQuit()
    {
        m_QuitRequested = true;
        m_QuitCompanionRequested = true;
    }
    void CancelQuit()
    {
        m_QuitRequested = false;
        m_QuitCompanionRequested = false;
    }

private:
    dynamic_array<InputAxis> m_Axes;
    bool m_QuitRequested;
    bool m_QuitCompanionRequested;
};

// Null while no InputManager is loaded.
InputManager* GetInputManagerOrNull();
