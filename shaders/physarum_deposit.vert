// Schleimpilz: each agent is one point at its trail position.
layout(location = 0) in vec4 aPos;  // xy trail texels, w species

layout(location = 0) uniform vec2 uInvSize;

flat out float vSpecies;

void main() {
  vSpecies = aPos.w;
  gl_Position = vec4((aPos.xy * uInvSize) * 2.0 - 1.0, 0.0, 1.0);
  gl_PointSize = 1.0;
}
