// Haze: removes a white haze whose strength is distance at the bottom of the picture and changes by slope
// towards the top (a negative strength adds haze).
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;
uniform float distance;
uniform float slope;

void main()
{
    vec4 source = texture2D(CC_Texture0, v_texCoord);
    vec3 color = source.a > 0.0 ? clamp(source.rgb / source.a, 0.0, 1.0) : vec3(0.0);
    float haze = v_texCoord.y * slope + distance;
    float clear = 1.0 - haze;
    clear = clear > 0.001 ? clear : 0.001;
    vec3 result = clamp((color - vec3(haze)) / clear, 0.0, 1.0);
    gl_FragColor = vec4(result * source.a, source.a) * opacity;
}
