// Depth peeling, blend pass: this pass's back layer goes under the ones blended before it
// (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA). Pixels without a back layer draw no sample, which
// is what ends the peeling when the occlusion query is on.
#version 150 compatibility

uniform sampler2DRect TempTex;
uniform vec2 vpOffset;

void main()
{
    vec4 color = texture(TempTex, gl_FragCoord.xy);
    if (color.a == 0.0)
        discard;
    gl_FragColor = color;
}
