// Bloom, up the chain (dual-Kawase), added onto the level's own content.
layout(binding = 3) uniform sampler2D uSource;
layout(location = 0) uniform vec2 uTexel;

in vec2 vUv;
out vec4 oColor;

void main() {
  vec2 h = uTexel * 0.5;
  vec3 sum = texture(uSource, vUv + vec2(-2.0 * h.x, 0.0)).rgb + texture(uSource, vUv + vec2(0.0, 2.0 * h.y)).rgb +
             texture(uSource, vUv + vec2(2.0 * h.x, 0.0)).rgb + texture(uSource, vUv + vec2(0.0, -2.0 * h.y)).rgb;
  sum += 2.0 * (texture(uSource, vUv + vec2(-h.x, h.y)).rgb + texture(uSource, vUv + vec2(h.x, h.y)).rgb +
                texture(uSource, vUv + vec2(h.x, -h.y)).rgb + texture(uSource, vUv + vec2(-h.x, -h.y)).rgb);
  oColor = vec4(sum / 12.0, 1.0);
}
