// [SECTION] Compute capability
// [SECTION] Assembly
// [SECTION] Compiling
// [SECTION] Linking and bindings
// [SECTION] Programs

#include "render/ShaderBuild.h"

#include "app/base/Log.h"
#include "render/EmbeddedResources.h"
#include "render/ProgramStore.h"
#include "render/Registries.h"

namespace quor {

// [SECTION] Compute capability

namespace {
// Starts false, so until detectComputeShaders or setHasComputeShaders has run, buildSimProgram
// takes the transform feedback path. Changing the flag later does not rebuild programs that are
// already linked.
bool gHasComputeShaders = false;
}

bool hasComputeShaders() { return gHasComputeShaders; }
void setHasComputeShaders(bool enabled) { gHasComputeShaders = enabled; }

bool detectComputeShaders() {
  // Zeros stand in if the queries write nothing, and the test below then yields false.
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // The minor version counts only for major 4: 4.1 gives false, 4.3 gives true, and 5.0 passes on
  // its major number alone.
  gHasComputeShaders = major > 4 || (major == 4 && minor >= 3);
  return gHasComputeShaders;
}

// [SECTION] Assembly

std::string_view shaderPreamble(ShaderStage stage) {
  switch (stage) {
    case ShaderStage::Vertex: return "#version 410 core\n#define QUOR_VERTEX\n";
    case ShaderStage::Fragment: return "#version 410 core\n#define QUOR_FRAGMENT\n";
    case ShaderStage::Compute: return "#version 430 core\n#define QUOR_COMPUTE\n";
    case ShaderStage::TransformFeedback: return "#version 410 core\n#define QUOR_VERTEX\n#define QUOR_TRANSFORM\n";
  }
  // Reached only for a value outside the enumerators; the stage then opens with no version line.
  return {};
}

std::string AssembledShader::joined() const {
  std::string all;
  for (const std::string& piece : pieces) all += piece;
  return all;
}

std::string preprocessPiece(std::vector<ShaderBinding>& bindings, std::string_view text) {
  ShaderLayoutResult result = processShaderLayout(text);
  // Appending keeps the pieces' bindings in assembly order. The strings are moved out because
  // result is discarded on return.
  bindings.insert(bindings.end(), std::make_move_iterator(result.bindings.begin()),
                  std::make_move_iterator(result.bindings.end()));
  // A member of a local is not moved implicitly, so without std::move the whole text would be
  // copied.
  return std::move(result.text);
}

namespace {

// For the shared pieces a missing or empty resource is logged and becomes an empty piece, and
// assembly goes on. assembleShader instead gives up when the stage's own source is missing.
std::string_view resourceText(std::string_view name) {
  const EmbeddedResource* row = findResource(name);
  if (row == nullptr || row->size == 0) {
    logError("Shader-Ressource fehlt: {}", name);
    return {};
  }
  return row->text();
}

bool isSimulation(ShaderStage stage) {
  return stage == ShaderStage::Compute || stage == ShaderStage::TransformFeedback;
}

}  // namespace

AssembledShader assembleShaderSource(ShaderStage stage, std::string_view source) {
  AssembledShader out;
  // The preamble must come first, since GLSL allows nothing but blanks and comments before
  // #version.
  out.pieces[0] = std::string(shaderPreamble(stage));
  out.pieces[1] = preprocessPiece(out.bindings, resourceText("shaders/common.glsl"));
  // GCC 12 at -O3 takes a one-character literal assigned to a string for
  // an overlapping copy (-Wrestrict): a false alarm.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  out.pieces[2] = "\n";
#pragma GCC diagnostic pop
  // For vertex and fragment stages this piece stays an empty string, so the array keeps its six
  // entries and the source stays at index 5.
  if (isSimulation(stage)) out.pieces[3] = preprocessPiece(out.bindings, resourceText("shaders/particle_sim.glsl"));
  // The leading newline puts #line on a line of its own even when the piece before it does not end
  // in one.
  out.pieces[4] = "\n#line 1\n";
  if (stage == ShaderStage::TransformFeedback) {
    // The rewrite to a vertex shader body runs first, and the layout qualifiers are then taken
    // from its result, so both paths record bindings the same way.
    out.pieces[5] = preprocessPiece(out.bindings, toTransformFeedback(source));
  } else {
    out.pieces[5] = preprocessPiece(out.bindings, source);
  }
  return out;
}

std::optional<AssembledShader> assembleShader(ShaderStage stage, std::string_view name) {
  const EmbeddedResource* row = findResource(name);
  if (row == nullptr || row->size == 0) {
    logError("Shader-Ressource fehlt: {}", name);
    return std::nullopt;
  }
  return assembleShaderSource(stage, row->text());
}

// [SECTION] Compiling

CompiledShader::~CompiledShader() {
  // Zero means that no shader is owned, as after default construction or after being moved from.
  if (shader != 0) glDeleteShader(shader);
}

// The source is left with shader 0, so its destructor deletes nothing and exactly one object owns
// the GL name.
CompiledShader::CompiledShader(CompiledShader&& other) noexcept
    : shader(std::exchange(other.shader, 0)), bindings(std::move(other.bindings)) {}

CompiledShader& CompiledShader::operator=(CompiledShader&& other) noexcept {
  // Without this test a self-assignment would delete the shader that the object goes on holding.
  if (this != &other) {
    if (shader != 0) glDeleteShader(shader);
    shader = std::exchange(other.shader, 0);
    bindings = std::move(other.bindings);
  }
  return *this;
}

namespace {

GLenum glStage(ShaderStage stage) {
  switch (stage) {
    case ShaderStage::Fragment: return GL_FRAGMENT_SHADER;
    case ShaderStage::Compute: return GL_COMPUTE_SHADER;
    // Covers TransformFeedback as well as Vertex: the rewritten simulation runs as a vertex
    // shader.
    default: return GL_VERTEX_SHADER;
  }
}

std::optional<CompiledShader> compileAssembled(ShaderStage stage, std::string_view name,
                                               AssembledShader assembled) {
  const GLuint shader = glCreateShader(glStage(stage));
  if (shader == 0) {
    logError("Shader {} kompiliert nicht:\n{}", name, "glCreateShader fehlgeschlagen");
    return std::nullopt;
  }
  const GLchar* texts[6];
  GLint lengths[6];
  for (int i = 0; i < 6; ++i) {
    // These pointers refer into assembled, which lives until the function returns; glShaderSource
    // copies the text. Explicit lengths let an empty piece pass as length 0.
    texts[i] = assembled.pieces[i].data();
    lengths[i] = static_cast<GLint>(assembled.pieces[i].size());
  }
  glShaderSource(shader, 6, texts, lengths);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one character is allocated, so the buffer is valid even when the driver reports a
    // log length of 0.
    std::string info(static_cast<std::size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    glGetShaderInfoLog(shader, static_cast<GLsizei>(info.size()), &written, info.data());
    // The reported length counts the terminating null but written does not, so a length of 120
    // with 119 characters written shrinks to 119.
    info.resize(static_cast<std::size_t>(std::max(written, 0)));
    logError("Shader {} kompiliert nicht:\n{}", name, info);
    glDeleteShader(shader);
    return std::nullopt;
  }
  return CompiledShader(shader, std::move(assembled.bindings));
}

}  // namespace

std::optional<CompiledShader> compileShaderSource(ShaderStage stage, std::string_view name,
                                                  std::string_view source) {
  return compileAssembled(stage, name, assembleShaderSource(stage, source));
}

std::optional<CompiledShader> compileShader(ShaderStage stage, std::string_view name) {
  std::optional<AssembledShader> assembled = assembleShader(stage, name);
  // assembleShader has already logged the missing resource, so nothing is added here.
  if (!assembled) return std::nullopt;
  return compileAssembled(stage, name, std::move(*assembled));
}

// [SECTION] Linking and bindings

void applyBindingList(GLuint program, const std::vector<ShaderBinding>& bindings) {
  // Maps a uniform's declared number to the location the linker gave it. Declared numbers 0 and 3
  // produce four entries, with -1 in slots 1 and 2.
  std::vector<std::int32_t> locations;
  for (const ShaderBinding& binding : bindings) {
    switch (binding.kind) {
      case ShaderBinding::SamplerUnit: {
        const GLint location = glGetUniformLocation(program, binding.name.c_str());
        // The location is -1 when the linker dropped an unused uniform, which is no error here.
        // glProgramUniform1i sets the value without making the program current.
        if (location >= 0) glProgramUniform1i(program, location, binding.value);
        break;
      }
      case ShaderBinding::BlockBinding: {
        const GLuint index = glGetUniformBlockIndex(program, binding.name.c_str());
        if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, static_cast<GLuint>(binding.value));
        break;
      }
      case ShaderBinding::UniformLocation: {
        // The value must not be negative, or the cast would turn it into a huge index;
        // rewriteUniformLayout records only values from 0 up.
        const auto slot = static_cast<std::size_t>(binding.value);
        if (locations.size() <= slot) locations.resize(slot + 1, -1);
        locations[slot] = glGetUniformLocation(program, binding.name.c_str());
        break;
      }
      default: break;
    }
  }
  // Stored even when the table is empty, so an earlier entry under the same program number is
  // replaced.
  programRegistry()[program] = std::move(locations);
}

namespace {

// Joins the lists in shader order. Bindings from common.glsl appear once per stage, which is
// harmless because they are applied by name and repeat the same value.
std::vector<ShaderBinding> allBindings(const std::vector<const CompiledShader*>& shaders) {
  std::vector<ShaderBinding> all;
  for (const CompiledShader* shader : shaders) all.insert(all.end(), shader->bindings.begin(), shader->bindings.end());
  return all;
}

}  // namespace

std::optional<GlProgram> linkProgram(const std::vector<const CompiledShader*>& shaders,
                                     std::string_view name, bool transformFeedback) {
  const GLuint program = glCreateProgram();
  for (const CompiledShader* shader : shaders) glAttachShader(program, shader->shader);
  if (transformFeedback) {
    static const GLchar* const kVaryings[3] = {"tfPos", "tfVel", "tfColor"};
    // The captured outputs are fixed at link time, so they must be named before glLinkProgram.
    glTransformFeedbackVaryings(program, 3, kVaryings, GL_INTERLEAVED_ATTRIBS);
  }
  // The hint also takes effect at linking and has to be set before it.
  if (programUseScopeActive()) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glLinkProgram(program);
  // A deleted shader stays alive while it is attached. Detaching, whether or not the link worked,
  // lets the CompiledShader destructors really free it.
  for (const CompiledShader* shader : shaders) glDetachShader(program, shader->shader);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string info(static_cast<std::size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    glGetProgramInfoLog(program, static_cast<GLsizei>(info.size()), &written, info.data());
    info.resize(static_cast<std::size_t>(std::max(written, 0)));
    logError("Programm {} linkt nicht:\n{}", name, info);
    glDeleteProgram(program);
    return std::nullopt;
  }
  std::vector<ShaderBinding> bindings = allBindings(shaders);
  // Names can be looked up only in a linked program, hence after the status check. This call also
  // has to precede the next one, which moves the list away.
  applyBindingList(program, bindings);
  rememberLinkedProgram(program, name, std::move(bindings));
  return GlProgram(program);
}

// [SECTION] Programs

std::string fullscreenVertexFor(std::string_view fragmentName) {
  if (fragmentName.ends_with(".frag")) {
    // Drops the five characters of ".frag", so "shaders/a.frag" is looked up as "shaders/a.vert".
    std::string own(fragmentName.substr(0, fragmentName.size() - 5));
    own += ".vert";
    if (findResource(own)) return own;
  }
  return "shaders/fullscreen.vert";
}

std::optional<GlProgram> buildProgram(std::string_view vertexName, std::string_view fragmentName) {
  // Both stages are compiled so that both can report their errors.
  std::optional<CompiledShader> vertex = compileShader(ShaderStage::Vertex, vertexName);
  std::optional<CompiledShader> fragment = compileShader(ShaderStage::Fragment, fragmentName);
  // If just one stage compiled, its destructor deletes that shader on the way out.
  if (!vertex || !fragment) return std::nullopt;
  // The pointers need to last only for the call; both shader objects are deleted when the locals
  // go out of scope, and the linked program does not need them.
  return linkProgram({&*vertex, &*fragment}, fragmentName, false);
}

std::optional<GlProgram> buildSimProgram(std::string_view computeName) {
  // Read once, so that the stage compiled and the capture flag passed to linkProgram cannot
  // disagree.
  const bool compute = hasComputeShaders();
  std::optional<CompiledShader> shader =
      compileShader(compute ? ShaderStage::Compute : ShaderStage::TransformFeedback, computeName);
  if (!shader) return std::nullopt;
  return linkProgram({&*shader}, computeName, !compute);
}

}  // namespace quor
