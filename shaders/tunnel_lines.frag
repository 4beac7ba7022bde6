// Tunnel lines: a soft line core; with a cover, the cover wrapped around
// the tube gives the hue while the music keeps the brightness.
layout(location = 1) uniform vec4 uTunnel;

in vec3 vColor;
in float vAcross;
in vec2 vCover;
out vec4 fragColor;

void main() {
  float core = exp(-3.2 * vAcross * vAcross);
  vec3 colour = vColor;
  float share = uTunnel.w * uCoverInfo.x;
  if (share > 0.001) {
    vec3 art = coverAt(vec2(fract(vCover.x), clamp(vCover.y, 0.0, 1.0)), 1.0);
    colour = mix(colour, art * 1.3 * max(colour.r, max(colour.g, colour.b)), share);
  }
  fragColor = vec4(colour * core, 1.0);
}
