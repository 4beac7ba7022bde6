// Schleimpilz: the trail blurs toward its 3 x 3 mean (wrapping) and fades.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec4 uDiffuse;  // xy 1 / trail size, z decay, w blur share
layout(binding = 3) uniform sampler2D uTrail;

void main() {
  vec2 c = texture(uTrail, vUv).rg;
  vec2 sum = vec2(0.0);
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) sum += texture(uTrail, vUv + vec2(x, y) * uDiffuse.xy).rg;
  oColor = vec4(mix(c, sum / 9.0, uDiffuse.w) * uDiffuse.z, 0.0, 1.0);
}
