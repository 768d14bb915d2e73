#pragma once
// CGProgram (class 109): a text asset that files of older shader pipelines hold, kept so that they
// load. Its stored form is exactly the text asset's; in memory it also keeps a program text and the
// program name taken from it, which the text asset's secondary name reports. Main thread.

#include "Runtime/Mono/ScriptClasses/TextAsset.h"

class CGProgram : public TextAsset
{
public:
    // Both own strings start empty.
    CGProgram(MemoryLabel label, ObjectCreationMode mode);
    ~CGProgram() override;

    const ClassRecord* GetClassRecord() const override;
    // The program name.
    const char* GetScriptClassName() const override { return m_ProgramName.c_str(); }

    // Stores the text and, as the program name, the part after its last '/' (the whole text when it
    // holds none, "" when it ends with one).
    void SetProgramText(const char* text);
    const LabelledString& GetProgramText() const { return m_ProgramText; }
    const LabelledString& GetProgramName() const { return m_ProgramName; }

    // The factory of class 109, installed before the core classes register.
    static void InstallClassHooks();

private:
    LabelledString m_ProgramText;
    LabelledString m_ProgramName;
};
