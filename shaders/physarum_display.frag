// Schleimpilz: two vein networks in two palette colours, brighter where they
// cross, with glowing cores that pulse on beats.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec4 uDisplay;  // x scent scale, y glow
layout(binding = 3) uniform sampler2D uTrail;

void main() {
  vec2 v = texture(uTrail, vUv).rg * uDisplay.x;
  vec2 tone = 1.0 - exp(-max(v, 0.0));
  float glow = uDisplay.y;
  vec3 white = vec3(1.0);
  vec3 colour = mix(palette(0.1), white, 0.15) * tone.x * 1.1 + mix(palette(0.7), white, 0.15) * tone.y * 1.1 +
                white * tone.x * tone.y * 0.5 +
                mix(palette(0.4), white, 0.5) * pow(max(tone.x, tone.y), 5.0) * (0.4 + glow);
  oColor = vec4(colour * (0.75 + 0.6 * glow), 1.0);
}
