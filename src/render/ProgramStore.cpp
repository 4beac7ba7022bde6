// [SECTION] Store
// [SECTION] Uniform values
// [SECTION] Parking and loading
// [SECTION] Scopes

#include "render/ProgramStore.h"

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>

#include "app/base/Log.h"
#include "render/ShaderBuild.h"

namespace quor {

// [SECTION] Store

namespace {

// One uniform's value of the default block, as raw words.
struct SavedUniform {
  std::string name;
  GLenum type = 0;
  // Sixteen words hold the largest shape that shapeOf knows, a 4x4 float matrix; smaller values
  // fill the front and leave the rest zero.
  std::array<std::uint32_t, 16> words{};
};

// The store's entry for one program name. The binary is taken at the first parking and kept after
// a load, so later parkings do not ask the driver for it again. The uniform values are taken anew
// at each parking, since they may have changed in between.
struct StoredProgram {
  std::string name;  // for messages
  const void* owner = nullptr;
  std::uint64_t uses = 0;
  std::vector<ShaderBinding> bindings;
  GLenum format = 0;
  std::vector<std::uint8_t> binary;
  bool parked = false;
  std::vector<SavedUniform> uniforms;
};

// References to entries stay valid while others are added or erased, as an unordered_map does not
// move its nodes.
std::unordered_map<GLuint, StoredProgram>& store() {
  static std::unordered_map<GLuint, StoredProgram> programs;
  return programs;
}

// The innermost living scope, or null. Scopes nest through outer_, which makes this the head of a
// chain on the call stack.
ProgramUse* gScope = nullptr;

// [SECTION] Uniform values

enum class Words { Float, Int, Uint };

// Tells which getter and setter family fits a uniform type. For a matrix, count is the number of
// floats and matrix picks the setter: a mat3 is 9 floats with matrix 3.
struct UniformShape {
  Words words = Words::Int;
  int count = 1;        // components
  int matrix = 0;       // columns of a square matrix, else 0
};

UniformShape shapeOf(GLenum type) {
  switch (type) {
    case GL_FLOAT: return {Words::Float, 1, 0};
    case GL_FLOAT_VEC2: return {Words::Float, 2, 0};
    case GL_FLOAT_VEC3: return {Words::Float, 3, 0};
    case GL_FLOAT_VEC4: return {Words::Float, 4, 0};
    case GL_FLOAT_MAT2: return {Words::Float, 4, 2};
    case GL_FLOAT_MAT3: return {Words::Float, 9, 3};
    case GL_FLOAT_MAT4: return {Words::Float, 16, 4};
    case GL_INT_VEC2: case GL_BOOL_VEC2: return {Words::Int, 2, 0};
    case GL_INT_VEC3: case GL_BOOL_VEC3: return {Words::Int, 3, 0};
    case GL_INT_VEC4: case GL_BOOL_VEC4: return {Words::Int, 4, 0};
    case GL_UNSIGNED_INT: return {Words::Uint, 1, 0};
    case GL_UNSIGNED_INT_VEC2: return {Words::Uint, 2, 0};
    case GL_UNSIGNED_INT_VEC3: return {Words::Uint, 3, 0};
    case GL_UNSIGNED_INT_VEC4: return {Words::Uint, 4, 0};
    // Samplers and images are set as one integer, their unit, so they share the shape of a plain
    // int.
    default: return {Words::Int, 1, 0};  // int, bool, samplers and images
  }
}

// Every default-block uniform (each array element on its own).
std::vector<SavedUniform> saveUniforms(GLuint program) {
  std::vector<SavedUniform> saved;
  GLint count = 0, longest = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
  // At least one character, so that the buffer is valid for a program without uniforms.
  std::string buffer(static_cast<std::size_t>(std::max(longest, 1)), '\0');
  for (GLuint i = 0; i < static_cast<GLuint>(count); ++i) {
    GLint block = -1;
    glGetActiveUniformsiv(program, 1, &i, GL_UNIFORM_BLOCK_INDEX, &block);
    // Members of a uniform block take their values from a buffer object and not from the program,
    // so there is nothing to save for them.
    if (block != -1) continue;
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, i, static_cast<GLsizei>(buffer.size()), &length, &size, &type, buffer.data());
    std::string base(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
    // OpenGL reports an array under the name of its first element. With the suffix cut, an array
    // reported as "uX[0]" of size 3 is saved as uX[0], uX[1] and uX[2].
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) base.resize(base.size() - 3);
    for (GLint k = 0; k < size; ++k) {
      SavedUniform u;
      u.name = size > 1 ? base + "[" + std::to_string(k) + "]" : base;
      u.type = type;
      const GLint location = glGetUniformLocation(program, u.name.c_str());
      // Some active uniforms have no location, an atomic counter for one, and cannot be read this
      // way.
      if (location < 0) continue;
      // The getter has to match the type: the float getter would convert an integer, and
      // restoreUniforms puts the raw words back with the setter of the same kind.
      switch (shapeOf(type).words) {
        case Words::Float: glGetUniformfv(program, location, reinterpret_cast<GLfloat*>(u.words.data())); break;
        case Words::Int: glGetUniformiv(program, location, reinterpret_cast<GLint*>(u.words.data())); break;
        case Words::Uint: glGetUniformuiv(program, location, u.words.data()); break;
      }
      saved.push_back(std::move(u));
    }
  }
  return saved;
}

// Looks each location up by name and skips a name the program does not have. The shape decides the
// setter, matrices first, because they are Float shapes too and would otherwise reach the vector
// setters.
void restoreUniforms(GLuint program, const std::vector<SavedUniform>& saved) {
  for (const SavedUniform& u : saved) {
    const GLint at = glGetUniformLocation(program, u.name.c_str());
    if (at < 0) continue;
    const UniformShape shape = shapeOf(u.type);
    const auto* f = reinterpret_cast<const GLfloat*>(u.words.data());
    const auto* i = reinterpret_cast<const GLint*>(u.words.data());
    const GLuint* w = u.words.data();
    // The getter returned the matrix column by column, the order the setter expects without
    // transposing.
    if (shape.matrix == 2) glProgramUniformMatrix2fv(program, at, 1, GL_FALSE, f);
    else if (shape.matrix == 3) glProgramUniformMatrix3fv(program, at, 1, GL_FALSE, f);
    else if (shape.matrix == 4) glProgramUniformMatrix4fv(program, at, 1, GL_FALSE, f);
    else if (shape.words == Words::Float) {
      if (shape.count == 1) glProgramUniform1fv(program, at, 1, f);
      else if (shape.count == 2) glProgramUniform2fv(program, at, 1, f);
      else if (shape.count == 3) glProgramUniform3fv(program, at, 1, f);
      else glProgramUniform4fv(program, at, 1, f);
    } else if (shape.words == Words::Int) {
      if (shape.count == 1) glProgramUniform1iv(program, at, 1, i);
      else if (shape.count == 2) glProgramUniform2iv(program, at, 1, i);
      else if (shape.count == 3) glProgramUniform3iv(program, at, 1, i);
      else glProgramUniform4iv(program, at, 1, i);
    } else {
      if (shape.count == 1) glProgramUniform1uiv(program, at, 1, w);
      else if (shape.count == 2) glProgramUniform2uiv(program, at, 1, w);
      else if (shape.count == 3) glProgramUniform3uiv(program, at, 1, w);
      else glProgramUniform4uiv(program, at, 1, w);
    }
  }
}

// [SECTION] Parking and loading

void park(GLuint program, StoredProgram& entry) {
  // Parking twice would save the uniforms of a program that has none any more and lose the saved
  // values.
  if (entry.parked) return;
  if (entry.binary.empty()) {
    GLint formats = 0, length = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats <= 0) return;  // the driver cannot give it back: it stays linked
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return;
    entry.binary.resize(static_cast<std::size_t>(length));
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &entry.format, entry.binary.data());
    if (written <= 0) {
      entry.binary.clear();
      return;
    }
    // The driver may write less than it announced, and load passes the vector's size on as the
    // binary's length.
    entry.binary.resize(static_cast<std::size_t>(written));
  }
  // This has to come before the failing link, after which the values can no longer be read.
  entry.uniforms = saveUniforms(program);
  // Nothing is attached after a link, so this link fails and the driver
  // drops the program it had.
  glLinkProgram(program);
  entry.parked = true;
}

// Brings a parked program back under the same name. The binary restores the linked code but resets
// the uniforms to their defaults, so the bindings and the saved values must follow.
void load(GLuint program, StoredProgram& entry) {
  if (!entry.parked) return;
  glProgramBinary(program, entry.format, entry.binary.data(), static_cast<GLsizei>(entry.binary.size()));
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  // Cleared before the check, so that a failing binary is logged once and not at each later call
  // of linkedOnDemand.
  entry.parked = false;
  if (ok != GL_TRUE) {
    logError("Programm {} lädt nicht aus seiner Binärform", entry.name);
    return;
  }
  applyBindingList(program, entry.bindings);
  // The saved values go in last and win wherever a binding sets the same uniform.
  restoreUniforms(program, entry.uniforms);
  entry.uniforms.clear();
}

}  // namespace

bool programUseScopeActive() { return gScope != nullptr; }

void rememberLinkedProgram(GLuint program, std::string_view name, std::vector<ShaderBinding> bindings) {
  if (gScope == nullptr) return;
  StoredProgram& entry = store()[program];
  // OpenGL can hand out a deleted name again, and a program can be linked again under its name.
  // Starting from an empty entry keeps an older binary from being loaded for the new program.
  entry = StoredProgram{};
  entry.name = std::string(name);
  entry.owner = gScope->owner_;
  entry.uses = gScope->uses_;
  entry.bindings = std::move(bindings);
  gScope->linked_.push_back(program);
}

void forgetProgram(GLuint program) { store().erase(program); }

void useOwnedPrograms(const void* owner, std::uint64_t uses) {
  for (auto& [program, entry] : store()) {
    // On-demand programs are left as they are, whether parked or linked.
    if (entry.owner != owner || entry.uses == kOnDemandUse) continue;
    // One common bit is enough. A program of modes 3 and 5 has uses 8 + 32 = 40; with mode 5
    // running (32) it is loaded, with mode 4 (16) it is parked.
    if ((entry.uses & uses) != 0) load(program, entry);
    else park(program, entry);
  }
}

GLuint linkedOnDemand(GLuint program) {
  const auto it = store().find(program);
  // A name the store does not know was linked outside a scope and is returned untouched. For a
  // linked program the call costs one lookup, so the passes can make it in each frame.
  if (it != store().end()) load(program, it->second);
  return program;
}

ProgramStoreCounts programStoreCounts() {
  ProgramStoreCounts counts;
  for (const auto& [program, entry] : store()) {
    (entry.parked ? counts.parked : counts.linked) += 1;
    counts.binaryBytes += entry.binary.size();
  }
  return counts;
}

bool programParked(GLuint program) {
  const auto it = store().find(program);
  return it != store().end() && it->second.parked;
}

// [SECTION] Scopes

ProgramUse::ProgramUse(const void* owner, std::uint64_t uses) : outer_(gScope), owner_(owner), uses_(uses) {
  gScope = this;
}

ProgramUse::~ProgramUse() {
  // Scopes must end in the reverse order of their creation, as block scopes do; otherwise gScope
  // would point to a dead one.
  gScope = outer_;
  for (GLuint program : linked_) {
    // Looked up again, because a program deleted within the scope has already left the store
    // through forgetProgram.
    const auto it = store().find(program);
    if (it != store().end()) park(program, it->second);
  }
}

}  // namespace quor
