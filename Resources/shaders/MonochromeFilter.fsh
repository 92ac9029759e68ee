// Monochrome: the luminance overlaid on filterColor, mixed with the original by intensity.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;
uniform float intensity;
uniform vec3 filterColor;

const vec3 luminanceWeighting = vec3(0.2125, 0.7154, 0.0721);

void main()
{
    vec4 source = texture2D(CC_Texture0, v_texCoord);
    vec3 color = source.a > 0.0 ? clamp(source.rgb / source.a, 0.0, 1.0) : vec3(0.0);
    float luminance = dot(color, luminanceWeighting);
    vec3 tinted = vec3(
        luminance < 0.5 ? 2.0 * luminance * filterColor.r : 1.0 - 2.0 * (1.0 - luminance) * (1.0 - filterColor.r),
        luminance < 0.5 ? 2.0 * luminance * filterColor.g : 1.0 - 2.0 * (1.0 - luminance) * (1.0 - filterColor.g),
        luminance < 0.5 ? 2.0 * luminance * filterColor.b : 1.0 - 2.0 * (1.0 - luminance) * (1.0 - filterColor.b));
    vec3 result = clamp(mix(color, tinted, intensity), 0.0, 1.0);
    gl_FragColor = vec4(result * source.a, source.a) * opacity;
}
