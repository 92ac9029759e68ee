// Grayscale: the colour's luminance (Rec. 709 weights) in all three channels.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;

const vec3 luminanceWeighting = vec3(0.2125, 0.7154, 0.0721);

void main()
{
    vec4 source = texture2D(CC_Texture0, v_texCoord);
    vec3 color = source.a > 0.0 ? clamp(source.rgb / source.a, 0.0, 1.0) : vec3(0.0);
    vec3 result = vec3(dot(color, luminanceWeighting));
    gl_FragColor = vec4(result * source.a, source.a) * opacity;
}
