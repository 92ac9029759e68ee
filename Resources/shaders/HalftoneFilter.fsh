// Halftone: black dots on white, one per cell, each as large as its cell centre is dark. Cells are
// fractionalWidthOfPixel hundredths of the texture wide and aspectRatio times less tall; dotScaling scales
// every dot.
varying vec2 v_texCoord;

uniform sampler2D CC_Texture0;
uniform float opacity;
uniform float fractionalWidthOfPixel;
uniform float aspectRatio;
uniform float dotScaling;

const vec3 luminanceWeighting = vec3(0.2125, 0.7154, 0.0721);

void main()
{
    float cellWidth = max(fractionalWidthOfPixel * 0.01, 0.0001);
    float ratio = max(aspectRatio, 0.001);
    vec2 cell = vec2(cellWidth, cellWidth / ratio);
    vec2 samplePos = v_texCoord - mod(v_texCoord, cell) + 0.5 * cell;
    vec2 aspectCoord = vec2(v_texCoord.x, v_texCoord.y * ratio + 0.5 - 0.5 * ratio);
    vec2 aspectSample = vec2(samplePos.x, samplePos.y * ratio + 0.5 - 0.5 * ratio);
    float dist = distance(aspectSample, aspectCoord);
    vec4 sampled = texture2D(CC_Texture0, samplePos);
    vec3 sampledColor = sampled.a > 0.0 ? clamp(sampled.rgb / sampled.a, 0.0, 1.0) : vec3(0.0);
    float dotRadius = cellWidth * 0.5 * (1.0 - dot(sampledColor, luminanceWeighting)) * dotScaling;
    float ink = step(dist, dotRadius);
    float alpha = texture2D(CC_Texture0, v_texCoord).a;
    gl_FragColor = vec4(vec3(1.0 - ink) * alpha, alpha) * opacity;
}
