// Depth peeling, final pass: a full-screen quad.
#version 150 compatibility

void main()
{
    gl_Position = ftransform();
}
