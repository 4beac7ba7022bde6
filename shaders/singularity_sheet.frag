// Singularität: glowing gas lanes in a frame that turns with the local orbit;
// two flow layers take turns so that the winding never grows without end.
in float vRest;
in float vAngle;
in float vNear;
in float vBeam;
out vec4 oColor;

layout(location = 3) uniform vec4 uDisc;
layout(location = 5) uniform vec4 uDisc3;
layout(location = 7) uniform vec4 uMode;

float vnoise3(vec3 p) {
  vec3 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float m = dot(i, vec3(1.0, 57.0, 113.0));
  float v = mix(mix(mix(hash11(m), hash11(m + 1.0), f.x), mix(hash11(m + 57.0), hash11(m + 58.0), f.x), f.y),
                mix(mix(hash11(m + 113.0), hash11(m + 114.0), f.x), mix(hash11(m + 170.0), hash11(m + 171.0), f.x), f.y),
                f.z);
  return 2.0 * v - 1.0;
}

vec3 gasColour(float temp, float heat, float beam) {
  vec3 c = mix(vec3(0.09, 0.03, 0.3), vec3(0.1, 0.2, 1.0), smoothstep(0.0, 0.6, temp));
  c = mix(c, vec3(0.55, 0.82, 1.0), smoothstep(0.72, 1.0, temp) * (0.35 + 0.5 * heat));
  float shift = clamp(1.6 * (beam - 1.0), -1.0, 1.0);
  c = mix(c, vec3(0.8, 0.9, 1.0), 0.55 * max(shift, 0.0));
  return mix(c, vec3(0.42, 0.07, 0.2) * (0.6 + 0.6 * temp), 0.7 * max(-shift, 0.0));
}

float gas(float phase, float r0, float time) {
  float turned = vAngle - phase * pow(2.0 / r0, 1.5);
  vec3 p = vec3(1.3 * cos(turned), 1.3 * sin(turned), 7.0 * log(r0));
  return 0.55 * vnoise3(p) + 0.3 * vnoise3(p * vec3(2.1, 2.1, 2.6) + vec3(0.0, 0.0, 0.05 * time)) +
         (0.15 + 0.15 * uDisc3.z) * vnoise3(p * vec3(4.3, 4.3, 5.5) + 11.0);
}

void main() {
  float side = uMode.y > 0.5 ? vNear : 1.0 - vNear;
  if (side < 0.01) discard;
  float r0 = vRest;
  float time = uMode.w;
  float t = clamp((r0 - 2.0) / 7.5, 0.0, 1.0);
  float n = mix(gas(uDisc.x, r0, time), gas(uDisc.y, r0, time), 1.0 - uDisc.z);
  float lanes = smoothstep(-0.35 - 0.35 * uDisc.w, 0.65, n);
  float inner = smoothstep(1.94, 2.16, r0);
  float edge = 0.9 * exp(-2.2 * (r0 - 2.0));
  float outer = 1.0 - smoothstep(0.55, 1.0, t + 0.12 * n);
  float emission = (0.08 + 0.55 * pow(1.0 - t, 2.2) + edge) * lanes * inner * outer;
  vec3 colour = gasColour(1.0 - t, uDisc3.x, vBeam) * emission * pow(min(vBeam, 1.35), 2.6) * uDisc3.y *
                (0.45 + 0.55 * uDisc.w) * side * 0.7;
  oColor = vec4(colour, 1.0);
}
