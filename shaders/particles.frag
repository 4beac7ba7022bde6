in vec2 vCorner;
in vec3 vColor;
in float vAlpha;
out vec4 oColor;

void main() {
  float d2 = dot(vCorner, vCorner);
  oColor = vec4(vColor * exp(-5.0 * d2) * vAlpha * 0.9, 1.0);
}
