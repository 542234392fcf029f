// Depth peeling, initialisation: every fragment writes (-depth, depth); GL_MAX blending keeps
// the nearest and the farthest depth of the pixel. Fragments hidden by the opaque layer do not
// count; with "transp" 0 the opaque layer itself is a layer (depth 1 means none there).
#version 150 compatibility

uniform sampler2D nonTranspDepth;
uniform vec2 vpOffset;
uniform float transp;

void main()
{
    vec2 opaqueAt = (gl_FragCoord.xy + vpOffset) / vec2(textureSize(nonTranspDepth, 0));
    float opaqueDepth = texture(nonTranspDepth, opaqueAt).r;
    float depth = transp > 0.5 ? gl_FragCoord.z : opaqueDepth;
    if (opaqueDepth < 1.0 ? depth > opaqueDepth || (transp > 0.5 && depth == opaqueDepth) : transp < 0.5)
        discard;
    gl_FragData[0] = vec4(-depth, depth, 0.0, 0.0);
}
