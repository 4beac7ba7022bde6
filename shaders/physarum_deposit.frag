// Schleimpilz: scent of the agent's species, added by the blending.
flat in float vSpecies;
out vec4 oColor;

layout(location = 1) uniform float uAmount;

void main() { oColor = vSpecies > 0.5 ? vec4(0.0, uAmount, 0.0, 0.0) : vec4(uAmount, 0.0, 0.0, 0.0); }
