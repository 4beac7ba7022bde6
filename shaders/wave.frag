in float vSide;
in float vT;
flat in int vKind;
out vec4 oColor;

void main() {
  float d = abs(vSide);
  vec3 col = palette(vT);
  float k;
  if (vKind == 0) {
    k = pow(max(1.0 - d, 0.0), 2.5) * 0.3 * uEnergy.w;
  } else if (vKind == 1) {
    k = 1.0 - smoothstep(0.35, 1.0, d);
    col = mix(col, vec3(1.0), 0.35);
  } else {
    k = (1.0 - d) * (1.0 - d) * 0.1;
  }
  float fade = smoothstep(0.0, 0.06, vT) * smoothstep(1.0, 0.94, vT);
  oColor = vec4(col * k * fade * (1.0 + 0.3 * uTime.z), 1.0);
}
