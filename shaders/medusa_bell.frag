// Medusa: the translucent bell with eight radial canals, a bright rim and
// four-leaved gonads. Drawn from both sides; every term stays small because
// overlapping layers add up.
in vec2 vBell;
in vec3 vWorld;
flat in int vAnimal;
out vec4 oColor;

layout(location = 1) uniform vec4 uEye;
layout(location = 2) uniform vec4 uBellFx;    // flash, brightness, palette share
layout(location = 5) uniform vec4 uBellC[12];

const vec3 HUES[6] = vec3[6](vec3(0.25, 0.85, 1.0), vec3(1.0, 0.32, 0.78), vec3(0.55, 0.42, 1.0),
                             vec3(1.0, 0.62, 0.28), vec3(0.35, 1.0, 0.72), vec3(0.72, 0.9, 1.0));

void main() {
  int k = vAnimal;
  float u = vBell.x, v = TAU * vBell.y;
  vec3 hue = mix(HUES[k % 6], palette(float(k) / 8.0), uBellFx.z);
  vec3 hue2 = mix(hue, vec3(1.0, 0.85, 0.75), 0.35);
  vec3 n = cross(dFdx(vWorld), dFdy(vWorld));
  n = length(n) > 1e-12 ? normalize(n) : vec3(0.0, 1.0, 0.0);
  vec3 toEye = normalize(uEye.xyz - vWorld);
  float edge = 1.0 - abs(dot(n, toEye));
  float fresnel = pow(edge, 2.2);
  float canals = pow(abs(cos(4.0 * v)), 50.0) * smoothstep(0.18, 0.95, u);
  float rim = smoothstep(0.86, 1.0, u);
  float leaf = u / (0.5 + 0.5 * abs(cos(2.0 * v)));
  float gonads = (1.0 - smoothstep(0.22, 0.42, leaf)) * smoothstep(0.04, 0.12, u);
  vec3 colour = hue * (0.012 + 0.42 * fresnel + 0.22 * canals + 0.32 * rim) +
                hue2 * gonads * (0.12 + 0.42 * uBellC[k].y) + 0.06 * pow(fresnel, 6.0);
  colour *= (1.0 + 1.2 * uBellFx.x) * uBellFx.y;
  oColor = vec4(colour, 1.0);
}
