// Stream tube: the unit capsule of the tube mesh (axis along z, radius 1; texture t = 0 at the
// p0 end, 1 at the p1 end) stretched between p0 and p1 with the given radius. A tube whose two
// ends meet keeps the z axis, so it draws as a sphere.
#version 120

uniform vec3 p0;
uniform vec3 p1;
uniform float radius;
uniform vec4 color0;
uniform vec4 color1;

varying vec3 eyePosition;
varying vec3 eyeNormal;
varying vec4 tubeColor;

void main()
{
    vec3 axis = p1 - p0;
    float len = length(axis);
    vec3 w = len > 1e-12 ? axis / len : vec3(0.0, 0.0, 1.0);
    // Any vector not parallel to the axis gives the cross-section frame.
    vec3 helper = abs(w.x) < 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
    vec3 u = normalize(cross(helper, w));
    vec3 v = cross(w, u);

    float end = clamp(gl_MultiTexCoord0.t, 0.0, 1.0);
    vec3 centre = mix(p0, p1, end);
    vec3 local = gl_Vertex.xyz;
    vec3 world = centre + radius * (local.x * u + local.y * v + local.z * w);
    vec3 normal = gl_Normal.x * u + gl_Normal.y * v + gl_Normal.z * w;

    vec4 eye = gl_ModelViewMatrix * vec4(world, 1.0);
    eyePosition = eye.xyz / eye.w;
    eyeNormal = normalize(gl_NormalMatrix * normal);
    tubeColor = mix(color0, color1, end);
    gl_Position = gl_ProjectionMatrix * eye;
}
