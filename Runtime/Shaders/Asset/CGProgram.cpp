#include "Runtime/Shaders/Asset/CGProgram.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <cstring>

CGProgram::CGProgram(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label, mode)
{
}

CGProgram::~CGProgram() = default;

const ClassRecord* CGProgram::GetClassRecord() const
{
    return &g_CGProgramClassRecord;
}

void CGProgram::InstallClassHooks()
{
    InstallCoreClassHooks(g_CGProgramClassRecord, CoreClassHooks{&ObjectFactory<CGProgram>, nullptr, nullptr, nullptr});
}

void CGProgram::SetProgramText(const char* text)
{
    if (text == nullptr)
        text = "";
    const size_t length = strlen(text);
    m_ProgramText.assign(text, length);
    m_ProgramName = GetPathLastComponent(text, length);
}
