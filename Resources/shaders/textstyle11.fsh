// Relief text: the coverage one pixel up-left against one pixel down-right lights the upper edges of each
// stroke and shades the lower ones, so the glyphs look embossed.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform vec4 u_color;

void main()
{
    vec2 onePixel = vec2(abs(dFdx(v_texCoord.x)), abs(dFdy(v_texCoord.y)));
    float coverage = texture2D(CC_Texture0, v_texCoord).a;
    float upperLeft = texture2D(CC_Texture0, v_texCoord + vec2(-onePixel.x, onePixel.y)).a;
    float lowerRight = texture2D(CC_Texture0, v_texCoord + vec2(onePixel.x, -onePixel.y)).a;
    float relief = clamp(lowerRight - upperLeft, -1.0, 1.0) * 0.5;
    vec3 color = clamp(u_color.rgb + vec3(relief), 0.0, 1.0);
    float alpha = u_color.a * coverage;
    gl_FragColor = vec4(color * alpha, alpha);
}
