// Medusa: one soft snow flake.
in vec2 vCorner;
in float vLight;
out vec4 oColor;

void main() {
  float d = dot(vCorner, vCorner);
  if (d > 1.0) discard;
  float f = 1.0 - d;
  oColor = vec4(vec3(0.62, 0.86, 1.0) * vLight * f * f, 1.0);
}
