// Medusa: glowing strand lines, and soft beads with the spark running down.
in vec3 vColor;
in vec2 vCorner;
in float vSpark;
out vec4 oColor;

layout(location = 3) uniform vec4 uMode;

void main() {
  if (uMode.x <= 0.5) {
    oColor = vec4(vColor * uMode.y, 1.0);
    return;
  }
  float d = dot(vCorner, vCorner);
  if (d > 1.0) discard;
  float f = 1.0 - d;
  oColor = vec4((vColor * 0.5 + vSpark) * f * f * f * uMode.y * (0.25 + 2.0 * vSpark), 1.0);
}
