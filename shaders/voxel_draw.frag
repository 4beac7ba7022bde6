// Columns opaque; sparks as soft additive points.
in vec3 vColor;
in vec2 vCorner;
layout(location = 6) uniform int uKind;
out vec4 fragColor;

void main() {
  if (uKind == 0) {
    fragColor = vec4(vColor, 1.0);
  } else {
    fragColor = vec4(vColor * exp(-3.0 * dot(vCorner, vCorner)), 1.0);
  }
}
