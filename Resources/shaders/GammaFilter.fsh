// Gamma: every channel raised to the power gamma (above 1 darkens the mid tones, below 1 lightens them).
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;
uniform float gamma;

void main()
{
    vec4 source = texture2D(CC_Texture0, v_texCoord);
    vec3 color = source.a > 0.0 ? clamp(source.rgb / source.a, 0.0, 1.0) : vec3(0.0);
    vec3 result = pow(color, vec3(gamma));
    gl_FragColor = vec4(result * source.a, source.a) * opacity;
}
