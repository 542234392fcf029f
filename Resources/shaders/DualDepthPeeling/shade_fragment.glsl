// Depth peeling: the colour of a transparent fragment; its alpha is scaled by the opacity.
#version 150 compatibility

uniform float Alpha;

in vec4 shadeColor;

vec4 shadeFragment()
{
    return vec4(shadeColor.rgb, shadeColor.a * Alpha);
}
