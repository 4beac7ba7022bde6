// Writes every embedded shader stage as the shader build assembles it, for
// an offline check with glslangValidator (scripts/check-shaders.sh):
//   quor_dump_shaders OUT_DIR
// OUT_DIR/45/ holds the stages of the OpenGL 4.3+ path (simulations as
// compute shaders), OUT_DIR/41/ those of the 4.1 path (simulations as
// transform-feedback vertex shaders). Exit code 1 when a stage is missing.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "render/EmbeddedResources.h"
#include "render/ShaderBuild.h"

namespace fs = std::filesystem;
using quor::ShaderStage;

static bool writeStage(const fs::path& file, ShaderStage stage, std::string_view name) {
  std::optional<quor::AssembledShader> assembled = quor::assembleShader(stage, name);
  if (!assembled) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << assembled->joined();
  return static_cast<bool>(out);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  fs::create_directories(root / "45");
  fs::create_directories(root / "41");
  bool ok = true;
  int count = 0;
  for (const quor::EmbeddedResource& row : quor::embeddedResources()) {
    const std::string name(row.name, row.nameLength);
    if (name.rfind("shaders/", 0) != 0) continue;
    const fs::path base = fs::path(name).filename();
    const std::string ext = base.extension().string();
    if (ext == ".vert") {
      ok &= writeStage(root / "45" / base, ShaderStage::Vertex, name);
      ok &= writeStage(root / "41" / base, ShaderStage::Vertex, name);
    } else if (ext == ".frag") {
      ok &= writeStage(root / "45" / base, ShaderStage::Fragment, name);
      ok &= writeStage(root / "41" / base, ShaderStage::Fragment, name);
    } else if (ext == ".comp") {
      ok &= writeStage(root / "45" / base, ShaderStage::Compute, name);
      fs::path tf = base;
      tf.replace_extension(".tf.vert");
      ok &= writeStage(root / "41" / tf, ShaderStage::TransformFeedback, name);
    } else {
      continue;  // headers are part of every stage
    }
    ++count;
  }
  std::printf("%d Shader-Stufen geschrieben\n", count);
  return ok ? 0 : 1;
}
