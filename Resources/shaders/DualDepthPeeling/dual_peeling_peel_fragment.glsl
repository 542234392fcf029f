// Depth peeling, peel pass. Outputs: 0 the depth range still to peel (GL_MAX blended), 1 the
// front colour accumulated front to back (passed on by every fragment of the pixel), 2 this
// pass's back layer. A fragment at the nearest depth of the range joins the front, one at the
// farthest the back, one inside the range waits for a later pass, one outside was peeled.
#version 150 compatibility

uniform sampler2DRect DepthBlenderTex;
uniform sampler2DRect FrontBlenderTex;
uniform sampler2D nonTranspDepth;
uniform sampler2D nonTranspColor;
uniform vec2 vpOffset;
uniform float transp;

vec4 shadeFragment();

void main()
{
    vec2 opaqueAt = (gl_FragCoord.xy + vpOffset) / vec2(textureSize(nonTranspDepth, 0));
    float opaqueDepth = texture(nonTranspDepth, opaqueAt).r;
    float depth = transp > 0.5 ? gl_FragCoord.z : opaqueDepth;
    if (opaqueDepth < 1.0 ? depth > opaqueDepth || (transp > 0.5 && depth == opaqueDepth) : transp < 0.5)
        discard;
    vec4 color;
    if (transp > 0.5)
        color = shadeFragment();
    else
        color = vec4(texture(nonTranspColor, opaqueAt).rgb, 1.0);

    vec2 range = texture(DepthBlenderTex, gl_FragCoord.xy).xy;
    vec4 front = texture(FrontBlenderTex, gl_FragCoord.xy);
    float nearest = -range.x;
    float farthest = range.y;
    gl_FragData[0] = vec4(-1.0, -1.0, 0.0, 0.0);
    gl_FragData[1] = front;
    gl_FragData[2] = vec4(0.0);
    if (depth < nearest || depth > farthest)
        return;
    if (depth > nearest && depth < farthest) {
        gl_FragData[0] = vec4(-depth, depth, 0.0, 0.0);
        return;
    }
    float remaining = 1.0 - front.a;
    if (depth == nearest)
        gl_FragData[1] = vec4(front.rgb + color.rgb * color.a * remaining, 1.0 - remaining * (1.0 - color.a));
    else
        gl_FragData[2] = color;
}
