#pragma once
// A 4x4 float matrix module with one current matrix and a stack of 20 saved matrices.
// Matrices are column-major as GL stores them: element (row r, column c) at index 4c + r.
// Errors are printed to standard output.

void setIdentity4(float m[16]);
void copyMatrix4(float destination[16], const float source[16]);
// destination := a x b (as glMultMatrix of b onto a); destination may be a or b.
void multMatrix4(float destination[16], const float a[16], const float b[16]);
// m := its inverse by cofactors; a singular matrix gives values that are not finite.
void invertMatrix4(float m[16]);
float matrixDeterminant4(const float m[16]);
void transposeMatrix4(float m[16]);
// Right-handed rotation about 'x', 'y' or 'z'; another axis prints an error and leaves the identity.
void rotationMatrix4(float m[16], float degrees, char axis);
void scaleMatrix4(float m[16], float x, float y, float z);
void translationMatrix4(float m[16], float x, float y, float z);
// p := m (x, y, z, 1) without the division by w.
void transformPoint4(const float m[16], float p[3]);
// v := m (x, y, z, 0).
void transformVector4(const float m[16], float v[3]);
// v := m v.
void transformVec4(const float m[16], float v[4]);
void printMatrix4(const float m[16]);

void loadIdentityMatrix();
void resetMatrixStack();
void getCurrentMatrix(float m[16]);
void pushMatrix();
void popMatrix();
void rotateMatrix(float degrees, char axis);
void scaleMatrix(float x, float y, float z);
void translateMatrix(float x, float y, float z);
void transformPointByCurrent(float p[3]);
