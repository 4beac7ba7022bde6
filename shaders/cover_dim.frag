// Darkens the scene under the cover dissolve: drawn with blend factors ZERO,
// ONE_MINUS_SRC_ALPHA, so the scene is multiplied by 1 - uDim.
layout(location = 0) uniform float uDim;
out vec4 fragColor;

void main() { fragColor = vec4(0.0, 0.0, 0.0, uDim); }
