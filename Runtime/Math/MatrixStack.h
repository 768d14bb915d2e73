#pragma once
// A fixed-depth stack of matrices for code that saves and restores transform state in nested pairs;
// the immediate-mode drawing bindings keep one each for the world, view and projection matrices.
// The stack is never empty: the depth stays between 1 and kMaxDepth, and a push or pop beyond those
// bounds logs an error and changes nothing. No locking: a stack belongs to the thread that drives
// immediate-mode drawing. The constructor is constexpr, so a global stack is constant-initialised.

#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class MatrixStack
{
public:
    enum { kMaxDepth = 16 };

    constexpr MatrixStack() : m_Slots{}, m_Depth(1) { m_Slots[0] = Matrix4x4f::kIdentity; }

    // Depth 1 with an identity top; the other slots are not touched.
    void Reset();

    // Duplicates the top.
    void Push();
    // Stores m in the current top slot, then raises the depth; m is the top again after the
    // matching Pop. The new top slot keeps what it held before.
    void Push(const Matrix4x4f& m);
    void Pop();

    Matrix4x4f& GetTop() { return m_Slots[m_Depth - 1]; }
    const Matrix4x4f& GetTop() const { return m_Slots[m_Depth - 1]; }
    void SetTop(const Matrix4x4f& m) { GetTop() = m; }
    void LoadIdentity() { GetTop() = Matrix4x4f::kIdentity; }
    // top = top * m.
    void MultMatrix(const Matrix4x4f& m) { GetTop().MultiplyInPlace(m); }

    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Slots[kMaxDepth];
    int32_t m_Depth;
};
