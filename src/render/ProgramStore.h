#pragma once
// Programs that need not stay linked. The start links every program, so a
// failing one stops it at once, but a driver keeps a large form of every
// linked program (the software rasteriser about 2 MB each, most of the
// program's memory with a hundred of them). A program linked while a
// ProgramUse scope is alive belongs to the scope's owner and uses; when the
// scope ends, those programs are parked: the driver's binary of each is
// kept, its uniform values are saved, and it is linked again with nothing
// attached, so that the driver lets go of the old one. useOwnedPrograms
// loads the programs that the owner's current uses need from their binaries
// (with the uniform values and bindings they were parked with) and parks
// the others. The names never change, so every owner keeps drawing with the
// name it holds.
//
// A driver without a program binary format keeps every program linked.
// Programs linked outside a scope always stay linked. Main thread only.

#include <glad/gl.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/base/ModeCount.h"
#include "render/ShaderLayout.h"

namespace quor {

// The uses of a program: bit m for mode m, then one bit for the cover
// transition; a program of kOnDemandUse is loaded when it is first asked for
// (linkedOnDemand) and stays linked from then on.
static_assert(kModeCount + 2 <= 64,
              "the 64 use bits hold one for every mode, the cover transition and on demand: with more modes the "
              "uses need a wider type");
inline constexpr std::uint64_t kCoverTransitionUse = std::uint64_t{1} << kModeCount;
inline constexpr std::uint64_t kOnDemandUse = std::uint64_t{1} << (kModeCount + 1);
constexpr std::uint64_t modeUse(int mode) {
  return mode >= 0 && mode < kModeCount ? std::uint64_t{1} << mode : 0;
}

class ProgramUse {
 public:
  ProgramUse(const void* owner, std::uint64_t uses);
  ~ProgramUse();  // parks the programs linked in the scope
  ProgramUse(const ProgramUse&) = delete;
  ProgramUse& operator=(const ProgramUse&) = delete;

 private:
  std::vector<GLuint> linked_;
  ProgramUse* outer_;
  const void* owner_;
  std::uint64_t uses_;
  friend void rememberLinkedProgram(GLuint, std::string_view, std::vector<ShaderBinding>);
};

// True while a scope is alive: the link asks the driver to keep a binary.
bool programUseScopeActive();
// Called by the link with the bindings it applied; nothing outside a scope.
void rememberLinkedProgram(GLuint program, std::string_view name, std::vector<ShaderBinding> bindings);
// Called when the program is deleted.
void forgetProgram(GLuint program);
// Loads the owner's programs whose uses meet `uses` and parks the others
// (programs of kOnDemandUse excepted).
void useOwnedPrograms(const void* owner, std::uint64_t uses);
// The program, loaded first when it is parked.
GLuint linkedOnDemand(GLuint program);

struct ProgramStoreCounts {
  int linked = 0;        // remembered programs that are linked now
  int parked = 0;        // remembered programs parked now
  std::size_t binaryBytes = 0;
};
ProgramStoreCounts programStoreCounts();
// Whether a remembered program is parked (false for any other name).
bool programParked(GLuint program);

}  // namespace quor
