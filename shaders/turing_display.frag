// Substance B of the reaction field as a wet, domed surface with glowing edges.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec4 uDisplay;  // xy 1 / field size, z beat pulse
layout(binding = 3) uniform sampler2D uField;

void main() {
  vec2 t = uDisplay.xy;
  float b = texture(uField, vUv).g;
  float gx = 0.5 * (texture(uField, vUv + vec2(t.x, 0.0)).g - texture(uField, vUv - vec2(t.x, 0.0)).g);
  float gy = 0.5 * (texture(uField, vUv + vec2(0.0, t.y)).g - texture(uField, vUv - vec2(0.0, t.y)).g);
  vec3 n = normalize(vec3(-6.0 * gx, -6.0 * gy, 1.0));
  float v = smoothstep(0.08, 0.32, b);
  vec3 base = mix(palette(0.85) * 0.025, palette(0.15 + 0.7 * smoothstep(0.15, 0.45, b)) * 0.9, v);
  vec3 l = normalize(vec3(-0.5, 0.6, 0.65));
  float diffuse = 0.55 + 0.45 * max(dot(n, l), 0.0);
  float specular = pow(max(dot(reflect(-l, n), vec3(0.0, 0.0, 1.0)), 0.0), 24.0) * 0.35 * v;
  vec3 colour = base * diffuse + vec3(specular);
  colour += palette(0.5) * 4.0 * length(vec2(gx, gy)) * (0.15 + 0.9 * uDisplay.z);
  oColor = vec4(colour, 1.0);
}
