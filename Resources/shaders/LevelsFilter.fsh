// Levels, per channel: the input range [min, max] is stretched to [0, 1], bent so that mid lands on one half,
// and mapped onto the output range [minOutput, maxOutput]. (min and max hide the built-in functions here.)
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;
uniform vec3 min;
uniform vec3 mid;
uniform vec3 max;
uniform vec3 minOutput;
uniform vec3 maxOutput;

void main()
{
    vec4 source = texture2D(CC_Texture0, v_texCoord);
    vec3 color = source.a > 0.0 ? clamp(source.rgb / source.a, 0.0, 1.0) : vec3(0.0);
    vec3 range = clamp(max - min, 0.00001, 1.0);
    vec3 level = clamp((color - min) / range, 0.0, 1.0);
    vec3 middle = clamp((mid - min) / range, 0.001, 0.999);
    vec3 exponent = vec3(log(0.5)) / log(middle);
    vec3 result = clamp(mix(minOutput, maxOutput, pow(level, exponent)), 0.0, 1.0);
    gl_FragColor = vec4(result * source.a, source.a) * opacity;
}
