// Hue: rotates the colour's chroma in the YIQ plane by hueAdjust radians; luma is kept.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;
uniform float hueAdjust;

void main()
{
    vec4 source = texture2D(CC_Texture0, v_texCoord);
    vec3 color = source.a > 0.0 ? clamp(source.rgb / source.a, 0.0, 1.0) : vec3(0.0);
    float Y = dot(color, vec3(0.299, 0.587, 0.114));
    float I = dot(color, vec3(0.595716, -0.274453, -0.321263));
    float Q = dot(color, vec3(0.211456, -0.522591, 0.311135));
    float c = cos(hueAdjust);
    float s = sin(hueAdjust);
    float rotatedI = I * c - Q * s;
    float rotatedQ = I * s + Q * c;
    vec3 result = clamp(vec3(Y + 0.9563 * rotatedI + 0.6210 * rotatedQ,
                             Y - 0.2721 * rotatedI - 0.6474 * rotatedQ,
                             Y - 1.1070 * rotatedI + 1.7046 * rotatedQ), 0.0, 1.0);
    gl_FragColor = vec4(result * source.a, source.a) * opacity;
}
