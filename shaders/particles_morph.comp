// Placeholder until this simulation is written: every particle stays
// invisible.
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= uint(uSimCounts.x)) return;
  particles[i].pos.w = 0.0;
}
