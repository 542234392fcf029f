// Depth peeling, initialisation: the scene (or the opaque layer's full-screen quad) as it is.
#version 150 compatibility

void main()
{
    gl_Position = ftransform();
}
