// Depth peeling, peel pass.
#version 150 compatibility

void shadeVertex();

void main()
{
    gl_Position = ftransform();
    shadeVertex();
}
