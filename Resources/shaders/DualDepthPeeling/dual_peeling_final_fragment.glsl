// Depth peeling, final pass: the front layers over the back layers (which lie over the
// background). The render targets start at the window's offset vpOffset.
#version 150 compatibility

uniform sampler2DRect DepthBlenderTex;
uniform sampler2DRect FrontBlenderTex;
uniform sampler2DRect BackBlenderTex;
uniform vec2 vpOffset;

void main()
{
    vec2 at = gl_FragCoord.xy - vpOffset;
    vec4 front = texture(FrontBlenderTex, at);
    vec3 back = texture(BackBlenderTex, at).rgb;
    gl_FragColor = vec4(front.rgb + back * (1.0 - front.a), 1.0);
}
