// Opacity, the default filter of every texture: premultiplied colour scaled by opacity1 and the layer's opacity.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;
uniform float opacity1;

void main()
{
    gl_FragColor = texture2D(CC_Texture0, v_texCoord) * opacity1 * opacity;
}
