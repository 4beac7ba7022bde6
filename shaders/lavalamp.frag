// Lavalampe: a close look into a lava lamp: nine wax blobs rise and sink as
// metaballs over a wax lake, warmed by the bass. Ignores the mouse view.
out vec4 fragColor;

float gTau = 0.0, gA = 1.0;
vec3 gBlob[9];  // centre and radius

float field(vec2 p) {
  float f = 0.0;
  for (int i = 0; i < 9; ++i) {
    vec2 d = p - gBlob[i].xy;
    d.y *= 0.85 + 0.2 * sin(0.5 * gTau + float(i));
    f += gBlob[i].z * gBlob[i].z / max(dot(d, d), 1e-5);
  }
  float lake = -0.47 + 0.035 * sin(6.0 * p.x + 0.3 * gTau) + 0.02 * sin(13.0 * p.x - 0.5 * gTau);
  float above = max(p.y - lake, 0.0);
  return f + 0.006 / (above * above + 1e-4);
}

float bulge(float f) { return sqrt(clamp(1.0 - 1.0 / max(f, 0.001), 0.0, 1.0)); }

void main() {
  vec2 p = (gl_FragCoord.xy - 0.5 * uResolution.xy) / uResolution.y;
  float bass = uEnergy.x, beat = uTime.z, level = uTime.w;
  gA = uResolution.x / (2.0 * uResolution.y);
  gTau = 0.6 * uTime.y + 0.15 * uTime.x;
  for (int i = 0; i < 9; ++i) {
    float fi = float(i);
    float speed = 0.6 + 0.8 * hash11(3.1 * fi);
    float phase = 0.13 * gTau * speed + TAU * hash11(7.7 * fi);
    float rise = 0.5 - 0.5 * cos(phase);
    float y = mix(-0.6, 0.6, rise);
    float x = ((hash11(1.9 * fi) - 0.5) * 1.3 + 0.12 * sin(0.7 * phase + fi)) * gA;
    float radius = (0.07 + 0.08 * hash11(5.3 * fi)) * (1.0 + 0.25 * bass + 0.06 * beat);
    gBlob[i] = vec3(x, y, radius);
  }

  float light = exp(-2.2 * (p.y + 0.5));
  vec3 liquid = mix(0.02 * palette(0.8), 0.22 * palette(0.8), light) * (0.8 + 0.3 * level);
  float f = field(p);
  float px = 1.5 / uResolution.y;
  float edge = smoothstep(1.0 - 25.0 * px, 1.0 + 25.0 * px, f);
  vec3 col = liquid;
  if (edge > 0.0) {
    float b = bulge(f);
    float e = 0.004;
    vec2 grad = vec2(bulge(field(p + vec2(e, 0.0))) - b, bulge(field(p + vec2(0.0, e))) - b) / e;
    vec3 n = normalize(vec3(-0.06 * grad, 1.0));
    vec3 base = 1.3 * mix(palette(0.25), vec3(1.0, 0.55, 0.25), 0.25);
    float fromBelow = 0.35 + 0.65 * clamp(-1.2 * n.y + 0.4, 0.0, 1.0);
    vec3 wax = base * (0.35 + 0.8 * light + 0.15 * b) * fromBelow + 0.25 * base * (1.0 - b) * (0.4 + light);
    wax *= 0.85 + 0.35 * bass;
    vec3 l = normalize(vec3(-0.35, 0.55, 0.75));
    wax += vec3(1.0, 0.95, 0.9) * 0.5 * pow(max(dot(reflect(-l, n), vec3(0.0, 0.0, 1.0)), 0.0), 40.0);
    col = mix(liquid, wax, edge);
  }
  float sx = p.x / gA;
  col = col * (0.45 + 0.55 * (1.0 - sx * sx)) +
        vec3(1.0, 0.95, 0.9) * (0.035 * exp(-pow(16.0 * (sx + 0.75), 2.0)) + 0.02 * exp(-pow(28.0 * (sx - 0.82), 2.0)));
  fragColor = vec4(col, 1.0);
}
