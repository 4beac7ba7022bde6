// Nebel: flowing colour clouds from noise warped twice; the bass decides
// how strongly it swirls.
out vec4 fragColor;

float fbm(vec2 p) {
  float sum = 0.0, amp = 0.5;
  mat2 m = mat2(0.8, 0.6, -0.6, 0.8);
  for (int i = 0; i < 4; ++i) {
    sum += amp * valueNoise(p);
    p = m * p * 2.03 + 11.7;
    amp *= 0.5;
  }
  return sum;
}

void main() {
  vec2 p = 1.7 * viewInverse2D((gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y);
  float bass = uEnergy.x, mid = uEnergy.y, high = uEnergy.z, beat = uTime.z, travel = uTime.y;
  float tt = 0.04 * uTime.x;
  vec2 q = vec2(fbm(p + vec2(0.0, tt)), fbm(p + vec2(5.2, 1.3) - tt));
  float warp = 1.6 + 2.2 * bass + 0.8 * beat;
  vec2 r = vec2(fbm(p + warp * q + vec2(1.7, 9.2) + 0.12 * travel),
                fbm(p + warp * q + vec2(8.3, 2.8) - 0.08 * travel));
  float f = fbm(p + warp * r);
  float density = smoothstep(0.35, 0.85, f);
  vec3 col = palette(clamp(0.9 * f + 0.35 * length(q) - 0.1, 0.0, 1.0)) * 1.1 * density * density +
             palette(clamp(1.0 - 0.7 * length(r), 0.0, 1.0)) * pow(r.x, 5.0) * (0.3 + 1.2 * mid) +
             palette(0.9) * pow(2.5 * max(f - 0.6, 0.0), 3.0) * (0.4 + 2.0 * high);
  fragColor = vec4(col * (0.3 + 0.8 * uTime.w + 0.5 * beat), 1.0);
}
