// Singularität: stateless particles of the disc (kind 0), the halo (1) and
// the jets (2); every position is a formula of the instance's seeds, time
// and the CPU-integrated phases. One screen-aligned quad per instance.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uEye;    // xyz eye, w pixel scale
layout(location = 2) uniform vec4 uFwd;    // xyz forward, w core depth
layout(location = 3) uniform vec4 uDisc;   // orbit phase, fall share, fall phase, density
layout(location = 4) uniform vec4 uDisc2;  // thickness, extent, squeeze, Doppler
layout(location = 5) uniform vec4 uDisc3;  // heat, luminosity, high, mid
layout(location = 6) uniform vec4 uShock;  // radius, strength, width, palette share
layout(location = 7) uniform vec4 uMode;   // kind, near half, extra, time

out vec2 vCorner;
out vec3 vColor;

float vnoise3(vec3 p) {
  vec3 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float m = dot(i, vec3(1.0, 57.0, 113.0));
  float v = mix(mix(mix(hash11(m), hash11(m + 1.0), f.x), mix(hash11(m + 57.0), hash11(m + 58.0), f.x), f.y),
                mix(mix(hash11(m + 113.0), hash11(m + 114.0), f.x), mix(hash11(m + 170.0), hash11(m + 171.0), f.x), f.y),
                f.z);
  return 2.0 * v - 1.0;
}

// A push on the shock front, a slight pull behind it.
float shockPush(float r) {
  if (uShock.y <= 0.0) return 0.0;
  float d = (r - uShock.x) / uShock.z;
  return uShock.y * (exp(-d * d) - 0.35 * exp(-(d + 1.6) * (d + 1.6)));
}

// Approaching gas bluer and whiter, receding gas redder.
vec3 gasColour(float temp, float heat, float beam) {
  vec3 c = mix(vec3(0.09, 0.03, 0.3), vec3(0.1, 0.2, 1.0), smoothstep(0.0, 0.6, temp));
  c = mix(c, vec3(0.55, 0.82, 1.0), smoothstep(0.72, 1.0, temp) * (0.35 + 0.5 * heat));
  float shift = clamp(1.6 * (beam - 1.0), -1.0, 1.0);
  c = mix(c, vec3(0.8, 0.9, 1.0), 0.55 * max(shift, 0.0));
  return mix(c, vec3(0.42, 0.07, 0.2) * (0.6 + 0.6 * temp), 0.7 * max(-shift, 0.0));
}

void main() {
  int c = gl_VertexID % 6;
  vec2 corner = vec2((c == 1 || c == 2 || c == 4) ? 1.0 : -1.0, (c == 2 || c == 4 || c == 5) ? 1.0 : -1.0);
  vCorner = corner;
  // Six corners per point in one plain draw (no instances: a software
  // renderer runs its vertex pipeline once per instance).
  float id = float(gl_VertexID / 6);
  float time = uMode.w;
  vec4 s = vec4(hash11(id * 0.731 + 0.1), hash11(id * 1.377 + 3.3), hash11(id * 2.913 + 7.7), hash11(id * 4.111 + 1.9));
  int kind = int(uMode.x + 0.5);
  vec3 pos;
  vec3 colour;
  float alpha = 1.0;
  float size;

  if (kind == 0) {
    float r0 = mix(2.0, 9.5, pow(hash11(0.519 * id + 5.1), 1.35));
    float start = TAU * hash11(0.877 * id + 2.2);
    float bell = hash11(1.93 * id + 0.4) + hash11(3.71 * id + 0.8) - 1.0;
    float angle = start + uDisc.x * pow(2.0 / r0, 1.5);
    float r = r0, heat = 0.0;
    if (s.w < uDisc.y) {
      float u = fract(uDisc.z * (0.3 + 0.5 * s.y) + s.z);
      r = mix(r0, 1.9, u * u);
      angle += 5.5 * u * u;
      alpha *= smoothstep(0.0, 0.12, u) * (1.0 - smoothstep(0.88, 1.0, u));
      heat = u * u;
    }
    r *= uDisc2.y;
    r *= 1.0 - uDisc2.z * exp(-0.3 * (r0 - 2.0));
    r += 0.9 * shockPush(r);
    r = max(r, 1.7);
    float flare = smoothstep(2.0, 9.5, r0);
    float thickness = uDisc2.x * (0.05 + 0.32 * flare * flare + 0.08 * flare);
    // The lane noise moves a particle by at most 0.14 in height: a particle
    // that lies wholly in the other half even so is skipped before the noise.
    float roughDepth = dot(vec3(cos(angle) * r, bell * thickness, sin(angle) * r) - uEye.xyz, uFwd.xyz);
    float ahead = uFwd.w - roughDepth;
    if ((uMode.y > 0.5 && ahead < -1.05) || (uMode.y <= 0.5 && ahead > 1.05)) {
      vColor = vec3(0.0);
      gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
      return;
    }
    float twist = angle - 2.4 * log(r0);
    vec3 np = vec3(0.42 * r0 * vec2(cos(twist), sin(twist)), 0.05 * time);
    float n = vnoise3(np);
    float fine = vnoise3(3.3 * np + vec3(0.0, 0.0, 0.5 * time)) * (0.3 + 0.7 * uDisc3.z);
    alpha *= mix(0.2, 1.0, smoothstep(0.62 - 0.95 * uDisc.w, 0.8, 0.75 * n + 0.25 * fine + 0.25));
    float height = bell * thickness + n * (0.04 + 0.1 * uDisc3.w) * flare;
    pos = vec3(cos(angle) * r, height, sin(angle) * r);
    vec3 velocity = vec3(-sin(angle), 0.0, cos(angle));
    float beam = max(0.3, 1.0 + dot(velocity, normalize(uEye.xyz - pos)) * sqrt(2.0 / r0) * uDisc2.w);
    float temp = max(1.0 - flare, heat);
    colour = gasColour(temp, uDisc3.x, beam);
    colour = mix(colour, palette(0.2 + 0.6 * temp) * (0.35 + 0.8 * temp), uShock.w);
    colour *= (0.3 + 1.4 * temp * temp) * pow(beam, 2.4) * (0.6 + 0.8 * s.y) * uDisc3.y;
    size = (0.55 + 0.9 * s.x) * 1.6;
    float slot = floor(9.0 * time + 7.0 * s.z);
    if (hash11(1.37 * slot + 0.11 * id) >= 1.0 - 0.02 * uDisc3.z) {
      colour += vec3(0.85, 0.93, 1.0) * 2.2 * (1.0 - 0.5 * flare);
      size *= 3.5;
    }
    alpha *= smoothstep(1.9, 2.5, r);
  } else if (kind == 1) {
    float r0 = mix(7.0, 26.0, sqrt(hash11(0.613 * id + 4.4)));
    float el = (hash11(2.53 * id + 0.9) - 0.5) * 1.4;
    float angle = TAU * hash11(0.877 * id + 2.2) + 0.6 * uDisc.x * pow(2.0 / r0, 1.5);
    float r = r0 * (1.0 - 0.55 * uMode.z * fract(0.05 * time + s.z));
    r += 1.2 * shockPush(r);
    pos = vec3(cos(angle) * cos(el), 0.35 * sin(el), sin(angle) * cos(el)) * r;
    colour = mix(vec3(0.25, 0.2, 0.6), vec3(0.4, 0.55, 1.0), s.y) * (0.18 + 0.25 * s.x) * uDisc3.y;
    colour = mix(colour, 0.3 * palette(s.y), uShock.w);
    size = 0.8 + 1.2 * s.x;
  } else {
    float side = s.w < 0.5 ? 1.0 : -1.0;
    float u = fract(time * (0.35 + 0.5 * s.x) + s.z);
    float along = 17.0 * uMode.z * u;
    float spread = 0.15 + 0.06 * along;
    float angle = TAU * s.y + 2.0 * time;
    pos = vec3(cos(angle) * spread * s.x, side * (1.2 + along), sin(angle) * spread * s.x);
    colour = mix(vec3(0.85, 0.93, 1.0), vec3(0.4, 0.55, 1.0), u) * smoothstep(0.0, 0.05, u) * (1.0 - u) *
             (uMode.z >= 0.01 ? 1.0 : 0.0) * 1.4 * uDisc3.y;
    size = 1.2 + 1.6 * s.y;
  }

  float depth = dot(pos - uEye.xyz, uFwd.xyz);
  float nearness = smoothstep(-0.9, 0.9, uFwd.w - depth);
  alpha *= uMode.y > 0.5 ? nearness : 1.0 - nearness;
  vColor = colour * alpha;
  if (alpha < 0.003) {
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
    return;
  }
  vec4 clip = uViewProj * vec4(pos, 1.0);
  float halfSize = size * uEye.w * 12.0 / max(0.5, depth) + 0.8;
  clip.xy += corner * halfSize * 2.0 * uResolution.zw * clip.w;
  gl_Position = clip;
}
