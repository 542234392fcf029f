// Phong colour: per-pixel shading of one uniform colour under the two fixed-function lights
// that are switched on.
#version 120

uniform vec4 color;
uniform int L0Enabled;
uniform int L1Enabled;

varying vec3 eyePosition;
varying vec3 eyeNormal;

vec3 shade(int i, vec3 n, vec3 view, vec3 base)
{
    vec4 lp = gl_LightSource[i].position;
    vec3 l = normalize(lp.w == 0.0 ? lp.xyz : lp.xyz - eyePosition);
    float diffuse = max(dot(n, l), 0.0);
    float specular = 0.0;
    if (diffuse > 0.0)
        specular = pow(max(dot(reflect(-l, n), view), 0.0), max(gl_FrontMaterial.shininess, 1.0));
    return gl_LightSource[i].ambient.rgb * base + gl_LightSource[i].diffuse.rgb * base * diffuse +
           gl_LightSource[i].specular.rgb * gl_FrontMaterial.specular.rgb * specular;
}

void main()
{
    // The unit sphere is wound clockwise seen from outside, so the facing of its triangles
    // cannot tell its outside: the side of the normal the viewer is on does.
    vec3 n = normalize(eyeNormal);
    vec3 view = normalize(-eyePosition);
    if (dot(n, view) < 0.0)
        n = -n;
    vec3 base = color.rgb;
    vec3 c = gl_LightModel.ambient.rgb * base;
    if (L0Enabled != 0)
        c += shade(0, n, view, base);
    if (L1Enabled != 0)
        c += shade(1, n, view, base);
    gl_FragColor = vec4(clamp(c, 0.0, 1.0), color.a);
}
