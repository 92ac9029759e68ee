// Contrast: scales every channel's distance from mid grey.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;
uniform float contrast;

void main()
{
    vec4 source = texture2D(CC_Texture0, v_texCoord);
    vec3 color = source.a > 0.0 ? clamp(source.rgb / source.a, 0.0, 1.0) : vec3(0.0);
    vec3 result = clamp((color - vec3(0.5)) * contrast + vec3(0.5), 0.0, 1.0);
    gl_FragColor = vec4(result * source.a, source.a) * opacity;
}
