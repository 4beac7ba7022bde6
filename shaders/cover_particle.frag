// A soft round point of premultiplied colour.
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;

void main() {
  float r2 = dot(vCorner, vCorner);
  if (r2 > 1.0) discard;
  fragColor = vColor * exp(-2.5 * r2);
}
