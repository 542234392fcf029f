// Uniform Phong: the front material of the fixed-function state under light 0.
#version 120

varying vec3 eyePosition;
varying vec3 eyeNormal;

void main()
{
    vec3 n = normalize(eyeNormal);
    vec3 view = normalize(-eyePosition);
    vec4 lp = gl_LightSource[0].position;
    vec3 l = normalize(lp.w == 0.0 ? lp.xyz : lp.xyz - eyePosition);
    float diffuse = max(dot(n, l), 0.0);
    float specular = diffuse > 0.0 ? pow(max(dot(reflect(-l, n), view), 0.0), max(gl_FrontMaterial.shininess, 1.0)) : 0.0;
    vec4 c = gl_FrontLightProduct[0].ambient + gl_FrontLightProduct[0].diffuse * diffuse +
             gl_FrontLightProduct[0].specular * specular + gl_FrontMaterial.emission;
    gl_FragColor = vec4(clamp(c.rgb, 0.0, 1.0), gl_FrontMaterial.diffuse.a);
}
