// Bulge: inside the circle of the given radius around the centre (aspectRatio squeezes it vertically) the
// picture is magnified towards the middle, the more the larger scale is.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;
uniform float aspectRatio;
uniform float radius;
uniform float scale;

const vec2 centre = vec2(0.5, 0.5);

void main()
{
    vec2 aspectCoord = vec2(v_texCoord.x, v_texCoord.y * aspectRatio + 0.5 - 0.5 * aspectRatio);
    float dist = distance(centre, aspectCoord);
    vec2 coord = v_texCoord;
    if (dist < radius) {
        float percent = 1.0 - ((radius - dist) / radius) * scale;
        coord = (coord - centre) * (percent * percent) + centre;
    }
    gl_FragColor = texture2D(CC_Texture0, coord) * opacity;
}
