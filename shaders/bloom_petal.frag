// Lichtblüte: a translucent petal skin lit from the heart, with a bright
// rim, midrib and veins; layered rather than summed.
in vec2 vPetal;
in float vRing;
in float vSpiral;
in vec3 vWorld;
out vec4 oColor;

layout(location = 1) uniform vec4 uEye;     // xyz eye, w time
layout(location = 3) uniform vec4 uGlowFx;  // heart glow, impact flash, shimmer, hue
layout(location = 4) uniform vec4 uFlower;  // rotation, palette share, size, brightness

void main() {
  float s = vPetal.x, aw = abs(vPetal.y), ring = vRing;
  vec3 own = mix(vec3(1.0, 0.72, 0.32), vec3(1.0, 0.34, 0.52), smoothstep(0.0, 0.45, s));
  own = mix(own, vec3(0.55, 0.36, 1.0), smoothstep(0.45, 1.0, s) * (0.55 + 0.45 * ring));
  float x = uGlowFx.w + 0.6 * ring + 0.25 * s;
  vec3 colour = mix(own, palette(1.0 - abs(1.0 - mod(x, 2.0))), uFlower.y);

  vec3 n = cross(dFdx(vWorld), dFdy(vWorld));
  n = length(n) > 1e-12 ? normalize(n) : vec3(0.0, 1.0, 0.0);
  vec3 v = normalize(uEye.xyz - vWorld);
  float rim = 0.7 * smoothstep(0.7, 1.0, aw) + 0.5 * smoothstep(0.85, 1.0, s);
  float light = (1.0 - 0.6 * s) * (0.35 + 0.9 * uGlowFx.x) + rim;
  float grazing = 1.0 - abs(dot(n, v));
  light += 0.6 * grazing * grazing;
  light += 0.25 * (1.0 - smoothstep(0.0, 0.06, aw));
  light += 0.12 * pow(0.5 + 0.5 * sin(26.0 * s - 9.0 * aw), 24.0) * (1.0 - aw);
  light += 1.4 * vSpiral;
  vec2 cell = floor(vec2(s * 40.0, (vPetal.y * 0.5 + 0.5) * 12.0));
  if (hash21(cell + floor(10.0 * uEye.w) * vec2(13.1, 7.7)) < 0.005) light += 3.0 * rim * uGlowFx.z;

  float alpha = clamp((1.0 - smoothstep(0.88, 1.0, aw)) * smoothstep(0.0, 0.04, s) * (0.42 + 0.18 * light), 0.0, 1.0);
  colour *= light * (1.0 + 0.8 * uGlowFx.y) * uFlower.w * 0.55;
  oColor = vec4(colour, alpha);
}
