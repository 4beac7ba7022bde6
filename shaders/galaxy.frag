in vec2 vCorner;
in vec3 vColor;
out vec4 oColor;

void main() { oColor = vec4(vColor * exp(-4.5 * dot(vCorner, vCorner)), 1.0); }
