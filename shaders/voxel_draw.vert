// Columns of the voxel canyon (uKind 0: a quad turned toward the camera from
// the column's top down by its length) and its sparks (uKind 1: camera-facing
// quads), both with distance fog.
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aVel;
layout(location = 2) in vec4 aColor;

layout(location = 0) uniform mat4 uViewProj;
layout(location = 4) uniform vec3 uCamPos;
layout(location = 5) uniform vec3 uCamRight;
layout(location = 6) uniform int uKind;
layout(location = 7) uniform int uGridN;
layout(location = 8) uniform float uSpacing0;

out vec3 vColor;
out vec2 vCorner;

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));

void main() {
  vec2 corner = kCorners[gl_VertexID % 6];
  vCorner = corner;
  vColor = vec3(0.0);
  if (aPos.w <= 0.0) {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    return;
  }
  vec3 world;
  float fog = 1.0 - exp(-pow(distance(aPos.xyz, uCamPos) / 80.0, 1.7));
  if (uKind == 0) {
    int level = gl_InstanceID / max(uGridN * uGridN, 1);
    float halfWidth = 0.56 * uSpacing0 * exp2(float(level));
    world = aPos.xyz + uCamRight * corner.x * halfWidth;
    if (corner.y < 0.0) world.y -= aColor.w;
    vColor = mix(aColor.rgb, voxelFogColor(), fog);
  } else {
    vec3 toCam = normalize(uCamPos - aPos.xyz);
    vec3 up = normalize(cross(toCam, uCamRight) + 1e-6);
    world = aPos.xyz + (uCamRight * corner.x + up * corner.y) * aColor.w;
    vColor = aColor.rgb * (1.0 - fog);
  }
  gl_Position = uViewProj * vec4(world, 1.0);
}
