// White balance: tint moves the colour along the green-magenta axis (Q of YIQ); temperature is read as a
// camera's white balance setting in kelvin: above 5000 K the picture moves towards an overlay of warm orange,
// below it away from it, towards blue.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;
uniform float temperature;
uniform float tint;

const vec3 warmFilter = vec3(0.93, 0.54, 0.0);

void main()
{
    vec4 source = texture2D(CC_Texture0, v_texCoord);
    vec3 color = source.a > 0.0 ? clamp(source.rgb / source.a, 0.0, 1.0) : vec3(0.0);
    float Y = dot(color, vec3(0.299, 0.587, 0.114));
    float I = dot(color, vec3(0.595716, -0.274453, -0.321263));
    float Q = clamp(dot(color, vec3(0.211456, -0.522591, 0.311135)) + tint * 0.05226, -0.5226, 0.5226);
    vec3 tinted = vec3(Y + 0.9563 * I + 0.6210 * Q, Y - 0.2721 * I - 0.6474 * Q, Y - 1.1070 * I + 1.7046 * Q);
    vec3 warm = vec3(
        tinted.r < 0.5 ? 2.0 * tinted.r * warmFilter.r : 1.0 - 2.0 * (1.0 - tinted.r) * (1.0 - warmFilter.r),
        tinted.g < 0.5 ? 2.0 * tinted.g * warmFilter.g : 1.0 - 2.0 * (1.0 - tinted.g) * (1.0 - warmFilter.g),
        tinted.b < 0.5 ? 2.0 * tinted.b * warmFilter.b : 1.0 - 2.0 * (1.0 - tinted.b) * (1.0 - warmFilter.b));
    float warmth = temperature < 5000.0 ? 0.0004 * (temperature - 5000.0) : 0.00006 * (temperature - 5000.0);
    vec3 result = clamp(mix(tinted, warm, warmth), 0.0, 1.0);
    gl_FragColor = vec4(result * source.a, source.a) * opacity;
}
