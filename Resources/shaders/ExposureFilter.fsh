// Exposure: multiplies the colour by 2^exposure, as opening the lens by that many stops would.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;
uniform float exposure;

void main()
{
    vec4 source = texture2D(CC_Texture0, v_texCoord);
    vec3 color = source.a > 0.0 ? clamp(source.rgb / source.a, 0.0, 1.0) : vec3(0.0);
    vec3 result = clamp(color * exp2(exposure), 0.0, 1.0);
    gl_FragColor = vec4(result * source.a, source.a) * opacity;
}
