// Placeholder until this pass is written: draws black.
out vec4 fragColor;

void main() { fragColor = vec4(0.0, 0.0, 0.0, 1.0); }
