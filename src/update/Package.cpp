/*
 * Converts bytes to hexadecimal text and back, hashes memory or files with SHA-512 and expands a
 * single Zstandard frame in memory. Both hash functions end in hexEncode, so a digest of a file
 * and one of a buffer compare as plain strings. unpack judges the frame by its header and extent
 * before it allocates, then decodes into a buffer of exactly the declared size; the updater
 * compares the result's digest afterwards. The functions keep no state between calls.
 */
#include "update/Package.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <cerrno>
#include <memory>

namespace quor {

std::string hexEncode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Without the cast a char above 0x7f could be negative and index before kDigits. Byte 0x9f
    // gives 9 and 15, written "9f".
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kDigits[b >> 4];
    out[2 * i + 1] = kDigits[b & 15];
  }
  return out;
}

std::optional<std::string> hexDecode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  // Takes both cases, while hexEncode writes lowercase only: a digest compared with its output as
  // text must be lowercase.
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out(text.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = nibble(text[2 * i]);
    const int lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<char>((hi << 4) | lo);
  }
  return out;
}

namespace update {

namespace {

// A large output buffer is touched page by page as it is decoded; with huge
// pages that is a few hundred faults instead of tens of thousands.
void adviseHugePages(char* data, size_t size) {
  constexpr uintptr_t kHuge = 2u << 20;
  if (size < 4 * kHuge) return;
  // Rounds inwards to 2 MiB borders, so the advice covers no memory outside the buffer: 9 MiB
  // starting at address 5 MiB give the range 6 to 14 MiB.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

std::string sha512Hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha512_BYTES];
  crypto_hash_sha512(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return hexEncode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string sha512FileHex(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  // Blocks of 64 KiB keep even a large program file out of memory.
  static constexpr size_t kBlock = 65536;
  unsigned char block[kBlock];
  for (;;) {
    const ssize_t n = ::read(fd, block, kBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return {};
    }
    if (n == 0) break;
    crypto_hash_sha512_update(&state, block, static_cast<unsigned long long>(n));
  }
  ::close(fd);
  unsigned char digest[crypto_hash_sha512_BYTES];
  crypto_hash_sha512_final(&state, digest);
  return hexEncode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string unpack(std::string_view packed, std::string_view prefix, std::string& out) {
  out.clear();
  ZSTD_frameHeader header{};
  if (ZSTD_getFrameHeader(&header, packed.data(), packed.size()) != 0) return "Kein gültiges Update-Paket";
  uint64_t contentSize = 0;
  if (header.frameType != ZSTD_skippableFrame) {
    if (header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN || header.frameContentSize == ZSTD_CONTENTSIZE_ERROR)
      return "Kein gültiges Update-Paket";
    // Checked before the reserve below, so a header alone cannot demand more memory than the
    // limit.
    if (header.frameContentSize > kMaxUnpackedSize) return "Update-Datei zu groß";
    contentSize = header.frameContentSize;
  }
  const size_t frameSize = ZSTD_findFrameCompressedSize(packed.data(), packed.size());
  // The frame must fill the input exactly; a cut frame or bytes after it are refused.
  if (ZSTD_isError(frameSize) || frameSize != packed.size()) return "Update-Paket beschädigt";

  std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!dctx) return "Zu wenig Speicher";
  // Allows windows up to 2^28 = 268435456 bytes, equal to kMaxUnpackedSize; the streaming
  // decoder's default stops at 2^27.
  ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, 28);
  // The prefix is referenced, not copied, so the caller's bytes must stay alive until the loop
  // ends.
  if (!prefix.empty() && ZSTD_isError(ZSTD_DCtx_refPrefix(dctx.get(), prefix.data(), prefix.size())))
    return "Patch konnte nicht vorbereitet werden";

  std::string result;
  result.reserve(contentSize);
  // Must stand between reserve and resize: resize writes zeros and thereby touches the pages, and
  // with the capacity reserved it does not move the buffer.
  adviseHugePages(result.data(), contentSize);
  result.resize(contentSize);
  ZSTD_inBuffer in{packed.data(), packed.size(), 0};
  ZSTD_outBuffer o{result.data(), result.size(), 0};
  for (;;) {
    const size_t inBefore = in.pos;
    const size_t outBefore = o.pos;
    const size_t r = ZSTD_decompressStream(dctx.get(), &o, &in);
    if (ZSTD_isError(r)) return std::string("Entpacken fehlgeschlagen: ") + ZSTD_getErrorName(r);
    if (r == 0) {
      if (o.pos != contentSize) return "Update-Paket hat die falsche Größe";
      break;
    }
    // A call that neither reads nor writes would repeat for ever, as when the input ends early or
    // the output is full.
    if (in.pos == inBefore && o.pos == outBefore) return "Update-Paket unvollständig";
  }
  out = std::move(result);
  return {};
}

}  // namespace update
}  // namespace quor
