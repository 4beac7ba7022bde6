// Placeholder until this pass is written: every vertex lies outside the
// clip volume, so nothing is drawn.
void main() { gl_Position = vec4(0.0, 0.0, 2.0, 1.0); }
