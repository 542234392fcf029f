#pragma once
// A quaternion virtual trackball. Quaternions are (x, y, z, w), w the scalar part; window
// coordinates are normalised to -1..1 with y up. Matrices from quaternions are read as
// m[i][j] at index 4i + j.

// The rotation of a drag from (x1, y1) to (x2, y2) on a virtual sphere of size 0.8; equal points
// give the identity.
void trackball(float q[4], float x1, float y1, float x2, float y2);
// result := the rotation q1 followed by q2; result may be q1 or q2. Every 98th call divides the
// result by the sum of the squares of its components, which keeps repeated products at unit
// length.
void addQuats(const float q1[4], const float q2[4], float result[4]);
// q := the rotation by angle (radians) about axis; the axis is normalised in place.
void axisToQuat(float axis[3], float angle, float q[4]);
// The depth of (x, y) on a sphere of radius r that turns into a hyperbolic sheet away from the
// centre.
float projectToSphere(float r, float x, float y);
// The rotation matrix of q, also when q is not of unit length.
void buildRotMatrix(const float q[4], float m[16]);
// The rotation matrix of a unit quaternion.
void quatToMatrix(float m[16], const float q[4]);
// The quaternion of a rotation matrix.
void rotMatrixToQuat(const float m[16], float q[4]);
