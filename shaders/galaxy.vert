// Galaxie: two spiral arms and a dense bulge; the radius picks the band
// (bass inside, highs outside) and the arms turn with differential rotation.
out vec2 vCorner;
out vec3 vColor;

const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0),
                                 vec2(1.0, 1.0), vec2(-1.0, 1.0));

void main() {
  float i = float(gl_InstanceID);
  vec3 h = hash31(0.37 * i + 5.0);
  vec3 h2 = hash31(1.91 * i + 17.0);
  bool bulge = gl_InstanceID < 900;
  float arm = float(gl_InstanceID % 2);
  float rad = bulge ? h.x * h.x * 0.16 : 0.08 + 0.92 * pow(h.x, 0.75);
  float s = textureLod(uSpectrum, mix(0.02, 0.98, rad), 0.0).r;
  float rotation = uExtra.w / (0.25 + rad);
  float spread = (h.y + h2.z - 1.0) * (0.25 + 0.55 * rad);
  float angle = arm * PI + 7.0 * rad + rotation + (bulge ? TAU * h.y : spread) + uView.x;
  float r = rad * (0.44 + 0.03 * uTime.z) * (1.0 + 0.1 * s) * (1.0 + 0.12 * (h2.x - 0.5));
  vec3 p = vec3(r * cos(angle), 0.04 * (h2.x - 0.5) * (1.0 - rad), r * sin(angle));
  float tilt = clamp(1.05 + uView.y, -1.5, 1.5);
  float y = p.y * cos(tilt) - p.z * sin(tilt);
  float depth = p.y * sin(tilt) + p.z * cos(tilt);
  float persp = 1.0 / (1.0 + 0.6 * depth);
  bool bright = h2.y > 0.985;
  float H = uResolution.y;
  float size = ((bright ? 2.4 : 0.55) + 1.1 * s) * persp * H / 900.0 + 0.5;
  vColor = palette(bulge ? 0.05 + 0.2 * h2.z : 0.1 + 0.85 * rad) * (bulge ? 0.35 + 0.7 * uEnergy.x : 0.3 + 1.4 * s * s) *
           (bright ? 2.5 : 0.6 + 0.6 * h2.z);
  vec2 corner = kCorners[gl_VertexID % 6];
  vCorner = corner;
  vec2 pix = 0.5 * uResolution.xy + vec2(p.x, y) * persp * uView.z * H + corner * size * 2.0;
  gl_Position = vec4(pix * uResolution.zw * 2.0 - 1.0, 0.0, 1.0);
}
