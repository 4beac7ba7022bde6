// Medusa: tentacles and oral arms from the CPU's Verlet chains, as lines
// (uMode.x 0) or as beads at every point (uMode.x 1). The constants 10, 30,
// 4 and 18 must equal the CPU's.
layout(location = 0) uniform mat4 uViewProj;
layout(location = 1) uniform vec4 uEye;   // xyz eye, w pixel scale
layout(location = 2) uniform vec4 uFwd;   // xyz forward
layout(location = 3) uniform vec4 uMode;  // x lines 0 / beads 1, y brightness, z palette share
layout(binding = 12) uniform samplerBuffer uStrands;  // two texels a point

out vec3 vColor;
out vec2 vCorner;
out float vSpark;

const vec3 HUES[6] = vec3[6](vec3(0.25, 0.85, 1.0), vec3(1.0, 0.32, 0.78), vec3(0.55, 0.42, 1.0),
                             vec3(1.0, 0.62, 0.28), vec3(0.35, 1.0, 0.72), vec3(0.72, 0.9, 1.0));

void main() {
  int point;
  vec2 corner = vec2(0.0);
  if (uMode.x <= 0.5) {
    int s = gl_VertexID / 2;
    int animal = s / 358, r = s % 358;
    int first = animal * 372 + (r < 290 ? (r / 29) * 30 + r % 29 : 300 + ((r - 290) / 17) * 18 + (r - 290) % 17);
    point = first + gl_VertexID % 2;
  } else {
    point = gl_InstanceID;
    int c = gl_VertexID % 6;
    corner = vec2((c == 1 || c == 2 || c == 4) ? 1.0 : -1.0, (c == 2 || c == 4 || c == 5) ? 1.0 : -1.0);
  }
  vec4 t0 = texelFetch(uStrands, 2 * point);
  vec4 t1 = texelFetch(uStrands, 2 * point + 1);
  int animal = int(t1.y + 0.5);
  vColor = mix(HUES[animal % 6], palette(float(animal) / 8.0), uMode.z) * t1.x;
  vSpark = t0.w;
  vCorner = corner;
  vec4 clip = uViewProj * vec4(t0.xyz, 1.0);
  if (uMode.x > 0.5) {
    float size = 1.4 * uEye.w * (10.0 / max(0.5, dot(t0.xyz - uEye.xyz, uFwd.xyz))) * (0.6 + vSpark) + 1.0;
    clip.xy += corner * size * uResolution.zw * clip.w;
  }
  gl_Position = clip;
}
