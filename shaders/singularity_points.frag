// Singularität: a soft round particle.
in vec2 vCorner;
in vec3 vColor;
out vec4 oColor;

void main() {
  float d2 = dot(vCorner, vCorner);
  if (d2 > 1.0) discard;
  float f = 1.0 - d2;
  oColor = vec4(vColor * f * f, 1.0);
}
