/*
 * Provides 4x4 column-major matrix helpers together with one global current matrix and a fixed
 * save stack of 20 entries. rotateMatrix, scaleMatrix and translateMatrix build a matrix with the
 * pure helpers and multiply it onto the right of the current matrix. pushMatrix copies the current
 * matrix onto the stack, and popMatrix restores the most recent copy; overflow and underflow print
 * a message and change nothing. resetMatrixStack empties the stack and reloads the identity.
 */
#include "graphics/MatrixStack.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kStackSize = 20;

// The matrix starts as the identity, so transforms apply correctly even before any reset.
float g_current[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float g_stack[kStackSize][16];
int g_stackCount = 0;

inline float at(const float m[16], int r, int c)
{
    // Element (r, c) sits at index 4c + r; for example, row 0 of column 3, which holds the x
    // translation, is index 12.
    return m[4 * c + r];
}

// Determinant of the 3x3 minor without row r and column c.
float minor3(const float m[16], int r, int c)
{
    // rows and cols list the three indices that are kept; for example, r = 1 gives rows 0, 2 and
    // 3.
    int rows[3], cols[3];
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != r)
            rows[k++] = i;
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != c)
            cols[k++] = i;
    auto e = [&](int i, int j) { return at(m, rows[i], cols[j]); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

} // namespace

void setIdentity4(float m[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void copyMatrix4(float destination[16], const float source[16])
{
    // memmove is used, so destination may overlap source.
    std::memmove(destination, source, 16 * sizeof(float));
}

void multMatrix4(float destination[16], const float a[16], const float b[16])
{
    // The product is built in a temporary, so destination may be the same array as a or b.
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += at(a, row, k) * at(b, k, c);
            r[4 * c + row] = s;
        }
    copyMatrix4(destination, r);
}

float matrixDeterminant4(const float m[16])
{
    float d = 0.0f;
    for (int c = 0; c < 4; ++c) {
        float term = at(m, 0, c) * minor3(m, 0, c);
        // Expands along row 0 with signs +, -, +, -.
        d += (c % 2 == 0) ? term : -term;
    }
    return d;
}

void invertMatrix4(float m[16])
{
    float det = matrixDeterminant4(m);
    float r[16];
    // inverse(r, c) = cofactor(c, r) / det
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c) {
            // Swapping the arguments to (c, row) transposes the cofactors into the adjugate; r
            // collects the whole result before m is overwritten.
            float cof = minor3(m, c, row);
            if ((row + c) % 2 != 0)
                cof = -cof;
            r[4 * c + row] = cof / det;
        }
    copyMatrix4(m, r);
}

void transposeMatrix4(float m[16])
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c) {
            float t = m[4 * c + r];
            m[4 * c + r] = m[4 * r + c];
            m[4 * r + c] = t;
        }
}

void rotationMatrix4(float m[16], float degrees, char axis)
{
    setIdentity4(m);
    double radians = degrees * M_PI / 180.0;
    float s = float(std::sin(radians));
    float c = float(std::cos(radians));
    int i, j; // the plane of the rotation: (i, j) = -sin, (j, i) = sin
    switch (axis) {
    case 'x':
        i = 1;
        j = 2;
        break;
    case 'y':
        i = 2;
        j = 0;
        break;
    case 'z':
        i = 0;
        j = 1;
        break;
    default:
        std::printf("bad rotation axis: '%c'\n", axis);
        return;
    }
    // For 'z' (i = 0, j = 1), m[0] and m[5] hold cos, m[4] holds -sin and m[1] holds sin, so the
    // point (1, 0, 0) maps to (cos, sin, 0).
    m[4 * i + i] = c;
    m[4 * j + j] = c;
    m[4 * j + i] = -s;
    m[4 * i + j] = s;
}

void scaleMatrix4(float m[16], float x, float y, float z)
{
    setIdentity4(m);
    m[0] = x;
    m[5] = y;
    m[10] = z;
}

void translationMatrix4(float m[16], float x, float y, float z)
{
    setIdentity4(m);
    // The offsets go in column 3, where transformPoint4 adds them and transformVector4 ignores
    // them.
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void transformPoint4(const float m[16], float p[3])
{
    float x = p[0], y = p[1], z = p[2];
    // Coordinate c is multiplied by m[4c + r] for output row r; the fourth row is never computed.
    p[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
    p[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    p[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

void transformVector4(const float m[16], float v[3])
{
    float x = v[0], y = v[1], z = v[2];
    v[0] = m[0] * x + m[4] * y + m[8] * z;
    v[1] = m[1] * x + m[5] * y + m[9] * z;
    v[2] = m[2] * x + m[6] * y + m[10] * z;
}

void transformVec4(const float m[16], float v[4])
{
    float in[4] = {v[0], v[1], v[2], v[3]};
    for (int r = 0; r < 4; ++r)
        v[r] = at(m, r, 0) * in[0] + at(m, r, 1) * in[1] + at(m, r, 2) * in[2] + at(m, r, 3) * in[3];
}

void printMatrix4(const float m[16])
{
    std::printf("\n");
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            std::printf("%f  ", at(m, r, c));
        std::printf("\n");
    }
    std::printf("\n");
}

void loadIdentityMatrix()
{
    setIdentity4(g_current);
}

void resetMatrixStack()
{
    g_stackCount = 0;
    setIdentity4(g_current);
}

void getCurrentMatrix(float m[16])
{
    copyMatrix4(m, g_current);
}

void pushMatrix()
{
    if (g_stackCount >= kStackSize) {
        std::printf("Error in push : stack overflow. No action taken.\n");
        return;
    }
    // The post-increment stores the copy at the first free slot and then counts it, so popMatrix
    // restores slot g_stackCount - 1.
    copyMatrix4(g_stack[g_stackCount++], g_current);
}

void popMatrix()
{
    if (g_stackCount <= 0) {
        std::printf("Error in pop : stack underflow. No action taken.\n");
        return;
    }
    copyMatrix4(g_current, g_stack[--g_stackCount]);
}

void rotateMatrix(float degrees, char axis)
{
    float r[16];
    rotationMatrix4(r, degrees, axis);
    // The new matrix is multiplied on the right, so after translateMatrix followed by
    // rotateMatrix, a point is rotated first and then translated.
    multMatrix4(g_current, g_current, r);
}

void scaleMatrix(float x, float y, float z)
{
    float s[16];
    scaleMatrix4(s, x, y, z);
    multMatrix4(g_current, g_current, s);
}

void translateMatrix(float x, float y, float z)
{
    float t[16];
    translationMatrix4(t, x, y, z);
    multMatrix4(g_current, g_current, t);
}

void transformPointByCurrent(float p[3])
{
    transformPoint4(g_current, p);
}
