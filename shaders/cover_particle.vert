// The cover dissolve's points: closed picture before the release, then a
// short flare and a fade while they drift away. Premultiplied colour.
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aVel;
layout(location = 2) in vec4 aColor;

layout(location = 0) uniform float uCoverTime;
layout(location = 1) uniform float uCellPx;  // one grid cell in pixels

out vec2 vCorner;
out vec4 vColor;

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0),
                                 vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));

void main() {
  vec2 corner = kCorners[gl_VertexID % 6];
  float release = aPos.w;
  float since = uCoverTime - release;
  float alpha, glow, size, opacity;
  if (since < 0.0) {
    alpha = smoothstep(0.0, 0.75, uCoverTime);
    glow = 1.0;
    size = 1.25 * uCellPx;
    opacity = alpha;
  } else {
    float fade = 1.0 - smoothstep(0.0, 2.2, since);
    alpha = fade * fade;
    glow = 1.0 + 1.6 * exp(-2.2 * since);
    size = uCellPx * mix(1.25, 0.8, smoothstep(0.0, 1.5, since));
    opacity = 0.35 * alpha;
  }
  size = max(size, 1.2);
  vCorner = corner;
  vColor = vec4(aColor.rgb * 1.15 * glow * alpha, opacity);
  vec2 pixel = 0.5 * uResolution.xy + aPos.xy * uResolution.y + corner * size;
  gl_Position = vec4(pixel * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}
