#pragma once
// TextAsset (class 49): text or raw bytes a game ships, which scripts read as a string or as bytes;
// also the base class of MonoScript. The text keeps its length, so any byte values, NUL included,
// survive. Main thread, like every object's own fields.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/LabelledString.h"

class TextAsset : public NamedObject
{
public:
    // Both strings start empty.
    TextAsset(MemoryLabel label, ObjectCreationMode mode);
    ~TextAsset() override;

    const ClassRecord* GetClassRecord() const override;
    // Nothing to do after loading.
    void AfterLoad(int32_t mode) override { (void)mode; }

    // After m_Name: "m_Script" (meta flags 0x4000001) and "m_PathName" (meta flags 1), each a
    // "string": an unsigned 32-bit byte count, the bytes, zero padding to a multiple of 4.
    DECLARE_OBJECT_SERIALIZE();

    // Stores the text. Unless kept as it is, and while scripting runs, a text the runtime cannot
    // make a managed string of (not valid UTF-8) keeps only its bytes of 126 and below, so that
    // scripts can always read it. True.
    virtual bool SetScriptText(const LabelledString& text, bool keepAsIs);
    bool SetScriptTextChecked(const LabelledString& text) { return SetScriptText(text, false); }
    // "" for a text asset; MonoScript answers its class name.
    virtual const char* GetScriptClassName() const;

    const LabelledString& GetScriptText() const { return m_Script; }
    const LabelledString& GetPathName() const { return m_PathName; }
    void SetPathName(const LabelledString& path) { m_PathName = path; }

    // The factory of class 49, installed before the core classes register.
    static void InstallClassHooks();

protected:
    LabelledString m_PathName;
    LabelledString m_Script;
};
