// Pixellate: the picture as square blocks of 1/64 of the texture a side, each showing the colour at its centre.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;

const float blockSize = 1.0 / 64.0;

void main()
{
    vec2 blockCentre = (floor(v_texCoord / blockSize) + vec2(0.5)) * blockSize;
    gl_FragColor = texture2D(CC_Texture0, blockCentre) * opacity;
}
