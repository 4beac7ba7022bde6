// One Gray-Scott step with time step 1 on the wrap-around field.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec4 uStep;      // xy 1 / field size, z feed, w kill
layout(location = 1) uniform vec4 uVary;      // x noise share, y time, z seeds this step, w aspect
layout(location = 2) uniform vec4 uSeeds[8];  // xy position 0..1, z radius in field heights
layout(binding = 3) uniform sampler2D uField;  // r substance A, g substance B

vec2 fieldAt(ivec2 p, ivec2 size) { return texelFetch(uField, (p + size) % size, 0).rg; }

void main() {
  ivec2 size = textureSize(uField, 0);
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec2 c = fieldAt(p, size);
  vec2 edges = fieldAt(p + ivec2(1, 0), size) + fieldAt(p - ivec2(1, 0), size) +
               fieldAt(p + ivec2(0, 1), size) + fieldAt(p - ivec2(0, 1), size);
  vec2 corners = fieldAt(p + ivec2(1, 1), size) + fieldAt(p + ivec2(-1, 1), size) +
                 fieldAt(p + ivec2(1, -1), size) + fieldAt(p + ivec2(-1, -1), size);
  vec2 lap = -c + 0.2 * edges + 0.05 * corners;

  vec2 uv = (vec2(p) + 0.5) * uStep.xy;
  // Slowly drifting local rates let several patterns grow side by side.
  float n = valueNoise(uv * vec2(uVary.w, 1.0) * 2.5 + 0.015 * uVary.y) - 0.5;
  float feed = uStep.z + 0.008 * n * uVary.x;
  float kill = uStep.w + 0.0025 * n * uVary.x;

  float a = c.r, b = c.g;
  float abb = a * b * b;
  float na = a + lap.r - abb + feed * (1.0 - a);
  float nb = b + 0.5 * lap.g + abb - (kill + feed) * b;

  int seeds = int(uVary.z + 0.5);
  for (int i = 0; i < 8; ++i) {
    if (i >= seeds) break;
    vec2 d = uv - uSeeds[i].xy;
    d.x *= uVary.w;
    if (length(d) < uSeeds[i].z) nb = max(nb, 0.6);
  }
  oColor = vec4(clamp(na, 0.0, 1.0), clamp(nb, 0.0, 1.0), 0.0, 1.0);
}
