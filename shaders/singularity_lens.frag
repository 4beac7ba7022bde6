// Singularität: the gravitational lens. The background target is read at
// the bent source radius (with a fine colour fringe), the shadow cuts it
// out, and the photon ring, its halo and the corona glow around it.
in vec2 vUv;
out vec4 oColor;

layout(location = 0) uniform vec4 uLens;    // centre xy (0..1), Einstein radius, shadow share
layout(location = 1) uniform vec4 uRing;    // radius, width, brightness, corona
layout(location = 2) uniform vec4 uRingFx;  // bright-side direction xy, time, lens strength
layout(location = 3) uniform vec4 uWave;    // shock radius, strength
layout(binding = 13) uniform sampler2D uBack;

float vnoise3(vec3 p) {
  vec3 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float m = dot(i, vec3(1.0, 57.0, 113.0));
  float v = mix(mix(mix(hash11(m), hash11(m + 1.0), f.x), mix(hash11(m + 57.0), hash11(m + 58.0), f.x), f.y),
                mix(mix(hash11(m + 113.0), hash11(m + 114.0), f.x), mix(hash11(m + 170.0), hash11(m + 171.0), f.x), f.y),
                f.z);
  return 2.0 * v - 1.0;
}

vec2 mirrored(vec2 uv) { return 1.0 - abs(1.0 - mod(uv, 2.0)); }

void main() {
  float aspect = uResolution.x * uResolution.w;
  float re = uLens.z, ls = uRingFx.w, time = uRingFx.z;
  vec2 p = (vUv - uLens.xy) * vec2(aspect, 1.0);
  float r = max(length(p), 1e-5);
  vec2 dir = p / r;
  float deflection = re * re / max(r, 0.05 * re) * (1.0 - smoothstep(5.0 * re, 12.0 * re, r));
  if (uWave.y > 0.0) {
    float x = (r - uWave.x) / max(0.012, 0.12 * uWave.x);
    deflection += exp(-x * x) * uWave.y * 0.9 * re;
  }
  float source = r - deflection * ls;
  float fringe = (1.0 - smoothstep(1.05 * re, 3.0 * re, r)) * re * 0.008 * ls;
  vec2 scale = vec2(1.0 / aspect, 1.0);
  vec3 back;
  back.r = texture(uBack, mirrored(uLens.xy + dir * (source + fringe) * scale)).r;
  back.g = texture(uBack, mirrored(uLens.xy + dir * source * scale)).g;
  back.b = texture(uBack, mirrored(uLens.xy + dir * (source - fringe) * scale)).b;
  float edge = re * uLens.w;
  back *= mix(1.0, smoothstep(0.94 * edge, 1.06 * edge, r), ls);

  float R = uRing.x, wr = uRing.y;
  float x = (r - R) / (r < R ? 0.5 * wr : wr);
  float x2 = (r - 0.972 * R) / (0.3 * wr);
  float x3 = (r - 0.958 * R) / (0.18 * wr);
  float ring = exp(-x * x) + 0.45 * exp(-x2 * x2) + 0.2 * exp(-x3 * x3);
  float a = atan(p.y, p.x);
  ring *= 0.7 + 0.3 * vnoise3(vec3(2.5 * cos(a), 2.5 * sin(a), 0.4 * time)) +
          0.8 * (pow(max(0.0, cos(a - 1.3 * time)), 24.0) + pow(max(0.0, cos(a + 2.1 - 0.9 * time)), 30.0));
  float doppler = 1.0 + 0.8 * dot(dir, uRingFx.xy);
  float halo = r >= 0.96 * R ? 0.06 * exp(-max(0.0, r - R) / (0.45 * R)) : 0.0;
  vec3 q = vec3(2.2 * cos(a), 2.2 * sin(a), 4.0 * (r - R) / R - 0.35 * time);
  float corona = r >= R ? smoothstep(0.1, 0.9, 0.6 * vnoise3(q) + 0.4 * vnoise3(2.3 * q + 5.0)) *
                              exp(-max(0.0, r - R) / (0.55 * R)) * uRing.w
                        : 0.0;
  float glow = (1.4 * ring + halo) * max(0.2, doppler) + 0.35 * corona;
  vec3 ringColour = mix(mix(vec3(0.55, 0.75, 1.0), palette(0.3), 0.25), vec3(0.88, 0.95, 1.0), clamp(0.55 * ring, 0.0, 1.0));
  oColor = vec4(back + ringColour * glow * uRing.z, 1.0);
}
