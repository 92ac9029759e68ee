// Outline of the selection mask: where the mask's alpha changes between the neighbours cordstepx to the sides
// and coordstepy above and below, a dashed black and white line of opacity fAlpha; transparent elsewhere.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;
uniform float cordstepx;
uniform float coordstepy;
uniform float fAlpha;

void main()
{
    float left = texture2D(CC_Texture0, v_texCoord - vec2(cordstepx, 0.0)).a;
    float right = texture2D(CC_Texture0, v_texCoord + vec2(cordstepx, 0.0)).a;
    float below = texture2D(CC_Texture0, v_texCoord - vec2(0.0, coordstepy)).a;
    float above = texture2D(CC_Texture0, v_texCoord + vec2(0.0, coordstepy)).a;
    float edge = clamp(abs(right - left) + abs(above - below), 0.0, 1.0);
    float dash = mod(floor(gl_FragCoord.x / 4.0) + floor(gl_FragCoord.y / 4.0), 2.0);
    float alpha = edge * fAlpha;
    gl_FragColor = vec4(vec3(dash) * alpha, alpha) * opacity;
}
