// Cross-hatch: black hatching lines on white, one more set of diagonals for each darker band of luminance;
// spacing and line width are fractions of the texture.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;
uniform float crossHatchSpacing;
uniform float lineWidth;

const vec3 luminanceWeighting = vec3(0.2125, 0.7154, 0.0721);

void main()
{
    vec4 source = texture2D(CC_Texture0, v_texCoord);
    vec3 color = source.a > 0.0 ? clamp(source.rgb / source.a, 0.0, 1.0) : vec3(0.0);
    float luminance = dot(color, luminanceWeighting);
    float spacing = max(crossHatchSpacing, 0.0001);
    float x = v_texCoord.x;
    float y = v_texCoord.y;
    float ink = 0.0;
    if (luminance < 1.00 && mod(x + y, spacing) <= lineWidth)
        ink = 1.0;
    if (luminance < 0.75 && mod(x - y, spacing) <= lineWidth)
        ink = 1.0;
    if (luminance < 0.50 && mod(x + y - spacing / 2.0, spacing) <= lineWidth)
        ink = 1.0;
    if (luminance < 0.30 && mod(x - y - spacing / 2.0, spacing) <= lineWidth)
        ink = 1.0;
    vec3 result = vec3(1.0 - ink);
    gl_FragColor = vec4(result * source.a, source.a) * opacity;
}
