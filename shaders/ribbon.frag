// Shared by the Hopf fibres, the light ribbons and the Bézier curves.
in float vSide;
in vec3 vColor;
out vec4 oColor;

void main() { oColor = vec4(vColor * exp(-2.5 * vSide * vSide), 1.0); }
