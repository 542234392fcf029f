// Depth peeling: what the peel pass keeps of a vertex for shading (its colour).
#version 150 compatibility

out vec4 shadeColor;

void shadeVertex()
{
    shadeColor = gl_Color;
}
