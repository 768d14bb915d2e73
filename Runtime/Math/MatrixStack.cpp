#include "Runtime/Math/MatrixStack.h"

#include "Runtime/Logging/Log.h"

namespace
{
// The texts and source lines of the stack's two errors; console lines and tools match them.
const char kMatrixStackFullMessage[] = "Matrix stack full depth reached";
const char kMatrixStackEmptyMessage[] = "Matrix stack empty";
constexpr int kPushLine = 20;
constexpr int kPushMatrixLine = 31;
constexpr int kPopLine = 42;

void LogMatrixStackError(const char* message, int line)
{
    EmitLogMessage(message, 0, "", line, kLogModeError, 0, 0, 0);
}
}

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Slots[0] = Matrix4x4f::kIdentity;
}

void MatrixStack::Push()
{
    if (m_Depth >= kMaxDepth)
    {
        LogMatrixStackError(kMatrixStackFullMessage, kPushLine);
        return;
    }
    m_Slots[m_Depth] = m_Slots[m_Depth - 1];
    ++m_Depth;
}

void MatrixStack::Push(const Matrix4x4f& m)
{
    if (m_Depth >= kMaxDepth)
    {
        LogMatrixStackError(kMatrixStackFullMessage, kPushMatrixLine);
        return;
    }
    m_Slots[m_Depth - 1] = m;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth < 2)
    {
        LogMatrixStackError(kMatrixStackEmptyMessage, kPopLine);
        return;
    }
    --m_Depth;
}
