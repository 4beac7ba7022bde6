/*
 * Holds two maps in function statics, filled through the references handed out here and read
 * through lookups that give a default for an unknown name.
 */
#include "render/Registries.h"

#include <glad/gl.h>

namespace quor {

TextureRegistry& textureRegistry() {
  static TextureRegistry registry;
  return registry;
}

ProgramRegistry& programRegistry() {
  static ProgramRegistry registry;
  return registry;
}

void registerTexture(std::uint32_t texture, std::uint32_t target) {
  if (texture != 0) textureRegistry()[texture] = target;
}

std::uint32_t textureTarget(std::uint32_t texture) {
  const TextureRegistry& registry = textureRegistry();
  // Searched with find, because operator[] would add an entry for each unknown name.
  auto it = registry.find(texture);
  return it == registry.end() ? GL_TEXTURE_2D : it->second;
}

std::int32_t uniformLocation(std::uint32_t program, int number) {
  if (number < 0) return -1;
  const ProgramRegistry& registry = programRegistry();
  auto it = registry.find(program);
  // Minus one is a location that OpenGL's uniform setters silently ignore.
  if (it == registry.end() || number >= static_cast<int>(it->second.size())) return -1;
  return it->second[static_cast<std::size_t>(number)];
}

}  // namespace quor
