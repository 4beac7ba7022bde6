#pragma once
// The two process-wide registries beside the OpenGL owners: the target of
// every texture the program creates, and the uniform locations of every
// linked program indexed by the location number its source declares.
// Main thread only; created on first use.

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quor {

using TextureRegistry = std::unordered_map<std::uint32_t, std::uint32_t>;
using ProgramRegistry = std::unordered_map<std::uint32_t, std::vector<std::int32_t>>;

// texture name -> GL_TEXTURE_1D, GL_TEXTURE_2D or GL_TEXTURE_BUFFER
TextureRegistry& textureRegistry();
// program name -> uniform locations by declared number (-1 where none)
ProgramRegistry& programRegistry();

// Enters a texture with its target; done right after glGenTextures.
void registerTexture(std::uint32_t texture, std::uint32_t target);
// The registered target; GL_TEXTURE_2D for unknown names and for 0.
std::uint32_t textureTarget(std::uint32_t texture);
// The location stored for a declared number, or -1.
std::int32_t uniformLocation(std::uint32_t program, int number);

}  // namespace quor
