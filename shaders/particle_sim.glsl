// Header of the particle simulations, after common.glsl. A simulation is
// written once as a compute shader: it names its own particle particles[i],
// takes i from gl_GlobalInvocationID.x and declares "void main(". Below
// OpenGL 4.3 the build turns it into a vertex shader (QUOR_TRANSFORM) that
// reads one particle per vertex and writes it back through transform feedback.

struct Particle {
  vec4 pos;    // xyz position, w remaining lifetime s (0 or less: invisible)
  vec4 vel;    // xyz velocity per s, w lifetime at birth
  vec4 color;  // rgb colour (may exceed 1), w size in pixels at 1080 rows
};

#ifdef QUOR_COMPUTE
layout(local_size_x = 256) in;
layout(std430, binding = 0) buffer ParticleBlock {
  Particle particles[];
};
#endif

#ifdef QUOR_TRANSFORM
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aVel;
layout(location = 2) in vec4 aColor;
out vec4 tfPos;
out vec4 tfVel;
out vec4 tfColor;

Particle gParticle;

// The source buffer, three RGBA32F texels a particle.
layout(binding = 7) uniform samplerBuffer uParticleSource;

Particle particleAt(int j) {
  return Particle(texelFetch(uParticleSource, 3 * j), texelFetch(uParticleSource, 3 * j + 1),
                  texelFetch(uParticleSource, 3 * j + 2));
}
Particle particleAt(uint j) { return particleAt(int(j)); }

void simMain();

void main() {
  gParticle = Particle(aPos, aVel, aColor);
  simMain();
  tfPos = gParticle.pos;
  tfVel = gParticle.vel;
  tfColor = gParticle.color;
}
#endif

layout(std140, binding = 1) uniform SimBlock {
  vec4 uSim;             // x dt, y simulation time, z beat push (beat frame only)
  ivec4 uSimCounts;      // x particles, y bursts, z restart (1), w random seed
  vec4 uSimParams;       // per mode
  vec4 uBurst[8];        // xy place, z strength, w hue
  ivec4 uBurstRange[8];  // x first index, y count, z kind
  vec4 uSimParams2;      // per mode
};

uint pcg(uint v) {
  uint state = v * 747796405u + 2891336453u;
  uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
  return (word >> 22u) ^ word;
}

uint gRng;

void seedRandom(uint index) { gRng = pcg(index ^ pcg(uint(uSimCounts.w))); }

float random01() {
  gRng = pcg(gRng);
  return float(gRng) / 4294967296.0;
}

vec2 randomDisk() {
  float angle = random01() * TAU;
  float radius = sqrt(random01());
  return vec2(cos(angle), sin(angle)) * radius;
}

vec3 randomSphere() {
  float z = random01() * 2.0 - 1.0;
  float angle = random01() * TAU;
  return vec3(sqrt(1.0 - z * z) * vec2(cos(angle), sin(angle)), z);
}

float particleHash(uint index, uint salt) { return float(pcg(index * 7919u + salt)) / 4294967296.0; }

float aspect() { return uResolution.x * uResolution.w; }

float spectrumAt(float band) { return textureLod(uSpectrum, clamp(band, 0.0, 1.0), 0.0).r; }

// Point i of n on a grid plane in front of the camera (cam: yaw, pitch,
// height of the plane, aspect), turned back into world space.
vec3 coverPlanePoint(uint i, uint n, vec4 cam, out vec2 uv) {
  uint side = max(uint(sqrt(float(n))), 1u);
  uint k = i % (side * side);
  uv = (vec2(float(k % side), float(k / side)) + 0.5) / float(side);
  vec3 c = vec3((uv.x - 0.5) * cam.z * cam.w, (0.5 - uv.y) * cam.z, 0.7);
  float cy = cos(cam.x), sy = sin(cam.x);
  float cp = cos(cam.y), sp = sin(cam.y);
  vec3 q = vec3(c.x, c.y * cp + c.z * sp, -c.y * sp + c.z * cp);
  return vec3(q.x * cy + q.z * sy, q.y, -q.x * sy + q.z * cy);
}
