// A Gaussian around the streak's segment, added to the scene.
in vec2 vLocal;
in float vHalf;
in vec3 vColor;
out vec4 fragColor;

void main() {
  float d = length(vec2(max(abs(vLocal.x) - vHalf, 0.0), vLocal.y));
  fragColor = vec4(vColor * exp(-2.2 * d * d), 1.0);
}
