in vec3 vColor;
in float vAlpha;
out vec4 oColor;

void main() {
  vec2 corner = 0.8 * (2.0 * gl_PointCoord - 1.0);
  float d2 = dot(corner, corner);
  oColor = vec4(vColor * exp(-5.0 * d2) * vAlpha * 0.9, 1.0);
}
