// Plain text: the glyph atlas's alpha is the coverage; the text colour comes out premultiplied.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform vec4 u_color;

void main()
{
    float alpha = u_color.a * texture2D(CC_Texture0, v_texCoord).a;
    gl_FragColor = vec4(u_color.rgb * alpha, alpha);
}
