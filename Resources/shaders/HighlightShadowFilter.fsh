// Highlights and shadows: moves the luminance of dark tones by shadows (-1 darkens, 1 lifts) and of bright
// tones by highlights - 1 (0 darkens, 2 brightens); black and white stay put. The colour is scaled with the
// luminance so its hue is kept.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;
uniform float shadows;
uniform float highlights;

const vec3 luminanceWeighting = vec3(0.2125, 0.7154, 0.0721);

void main()
{
    vec4 source = texture2D(CC_Texture0, v_texCoord);
    vec3 color = source.a > 0.0 ? clamp(source.rgb / source.a, 0.0, 1.0) : vec3(0.0);
    float luminance = dot(color, luminanceWeighting);
    float shadowTerm = shadows * 2.0 * luminance * (1.0 - luminance) * (1.0 - luminance);
    float highlightTerm = (highlights - 1.0) * 2.0 * luminance * luminance * (1.0 - luminance);
    float adjusted = clamp(luminance + shadowTerm + highlightTerm, 0.0, 1.0);
    vec3 result = luminance > 0.0 ? clamp(color * (adjusted / luminance), 0.0, 1.0) : color;
    gl_FragColor = vec4(result * source.a, source.a) * opacity;
}
