// Particles of the two camera modes through a lens: a perspective camera with
// depth of field (out-of-focus particles become soft bokeh discs carrying the
// same light) and short streaks for fast particles.
// Four corners per particle, drawn as two triangles through indices (each
// corner shaded once); the particle comes from the store's texture buffer
// (three texels: position, velocity, colour).
layout(binding = 7) uniform samplerBuffer uParticles;

layout(location = 0) uniform vec4 uCamera;  // yaw, pitch, distance, focus distance
layout(location = 1) uniform float uAperture;
layout(location = 2) uniform float uIntensity;
layout(location = 3) uniform float uStreak;
layout(location = 4) uniform vec4 uCameraTurn;  // cos and sin of the yaw, then of the pitch

out vec2 vLocal;   // along, across in drawn sizes
out float vHalf;   // half length in drawn sizes
out vec3 vColor;
out float vBokeh;

const vec2 kCorners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));

// Camera space: the inverse of the yaw-then-pitch turn of coverPlanePoint, so
// the cover plane faces the camera. z points toward the camera. The turn's
// cosines and sines come once a frame: the software renderer would work
// them out again for every corner.
vec3 toCamera(vec3 w) {
  float cy = uCameraTurn.x, sy = uCameraTurn.y;
  float cp = uCameraTurn.z, sp = uCameraTurn.w;
  vec3 q = vec3(w.x * cy - w.z * sy, w.y, w.x * sy + w.z * cy);
  return vec3(q.x, q.y * cp - q.z * sp, q.y * sp + q.z * cp);
}

void main() {
  int particle = gl_VertexID / 4;
  vec2 corner = kCorners[gl_VertexID % 4];
  vec4 aPos = texelFetch(uParticles, 3 * particle);
  vec4 aVel = texelFetch(uParticles, 3 * particle + 1);
  vec4 aColor = texelFetch(uParticles, 3 * particle + 2);
  vLocal = vec2(0.0);
  vHalf = 0.0;
  vColor = vec3(0.0);
  vBokeh = 0.0;
  gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
  if (aPos.w <= 0.0) return;
  float H = uResolution.y;
  float speed = length(aVel.xyz);
  float streak = uStreak * smoothstep(0.4, 1.5, speed);
  vec3 headC = toCamera(aPos.xyz);
  vec3 tailC = toCamera(aPos.xyz - aVel.xyz * streak);
  float headDepth = uCamera.z - headC.z;
  float tailDepth = uCamera.z - tailC.z;
  if (headDepth < 0.15 || tailDepth < 0.15) return;
  vec2 head = headC.xy * 1.8 / max(headDepth, 0.05) * H;
  vec2 tail = tailC.xy * 1.8 / max(tailDepth, 0.05) * H;
  float sharp = max(aColor.w * (H / 1080.0) * 2.2 / headDepth, 0.7);
  float coc = abs(headDepth - uCamera.w) * uAperture * H / headDepth;
  float size = min(sqrt(sharp * sharp + coc * coc), 26.0 * H / 1080.0 + sharp);
  vec2 seg = head - tail;
  float len = length(seg);
  vec2 dir = len > 1e-4 ? seg / len : vec2(1.0, 0.0);
  vec2 nrm = vec2(-dir.y, dir.x);
  float halfLen = 0.5 * len;
  float energy = sharp * sharp / (size * size) * size / (size + 0.8 * halfLen);
  vBokeh = smoothstep(2.0, 8.0, size) * (1.0 - smoothstep(0.0, size, halfLen));
  vec2 mid = 0.5 * (head + tail);
  float along = corner.x * (halfLen + size);
  float across = corner.y * size;
  vec2 pixel = 0.5 * uResolution.xy + mid + dir * along + nrm * across;
  vLocal = vec2(along, across) / size;
  vHalf = halfLen / size;
  vColor = aColor.rgb * energy * uIntensity;
  gl_Position = vec4(pixel * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}
