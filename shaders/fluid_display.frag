// The dye with a soft relief; dense spots are limited instead of burning out.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec2 uTexel;  // one dye texel
layout(binding = 3) uniform sampler2D uDye;

float luma(vec2 uv) { return dot(texture(uDye, uv).rgb, vec3(0.33)); }

void main() {
  float aspect = uResolution.x * uResolution.w;
  vec2 uv = 0.5 + viewInverse2D((vUv - 0.5) * vec2(aspect, 1.0)) / vec2(aspect, 1.0);
  vec3 dye = texture(uDye, uv).rgb;
  vec3 c = dye / (1.0 + 0.5 * max(dye.r, max(dye.g, dye.b)));
  float l = luma(uv - vec2(uTexel.x, 0.0)), r = luma(uv + vec2(uTexel.x, 0.0));
  float b = luma(uv - vec2(0.0, uTexel.y)), t = luma(uv + vec2(0.0, uTexel.y));
  vec3 n = normalize(vec3(l - r, b - t, 0.15));
  float light = 0.75 + 0.35 * dot(n, normalize(vec3(-0.5, 0.6, 0.6)));
  oColor = vec4(max(c * light, 0.0), 1.0);
}
