# Every library comes from Debian's packages through pkg-config.
# Each imported target is PkgConfig::<NAME>. Beside each one stands its row
# of the Info page's credits (cmake/Credits.cmake); the rows appear in this
# order.
include(${CMAKE_CURRENT_LIST_DIR}/Credits.cmake)

pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
quor_credit("Dear ImGui" "https://github.com/ocornut/imgui" "Oberfläche · MIT, © Omar Cornut"
            "symbol:ImGui::NewFrame()" DEBIAN libimgui-dev)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
quor_credit("GLFW" "https://www.glfw.org/" "Fenster und Eingabe · zlib/libpng, © Marcus Geelnard, Camilla Löwy"
            "needed:libglfw.so" DEBIAN libglfw3-dev)

# The OpenGL loader is generated into the build tree by Debian's glad 2 generator.
find_package(OpenGL REQUIRED)
find_program(GLAD_EXECUTABLE glad REQUIRED)
set(GLAD_OUT ${CMAKE_BINARY_DIR}/glad)
add_custom_command(
  OUTPUT ${GLAD_OUT}/src/gl.c ${GLAD_OUT}/include/glad/gl.h
  COMMAND ${GLAD_EXECUTABLE} --quiet --reproducible --api gl:core=4.5
          --extensions GL_KHR_debug,GL_EXT_texture_filter_anisotropic --out-path ${GLAD_OUT} c
  COMMENT "Generating the OpenGL loader"
  VERBATIM)
add_library(quor_glad STATIC ${GLAD_OUT}/src/gl.c)
target_include_directories(quor_glad SYSTEM PUBLIC ${GLAD_OUT}/include)
target_link_libraries(quor_glad PUBLIC ${CMAKE_DL_LIBS})
quor_credit("glad" "https://github.com/Dav1dde/glad" "OpenGL-Loader · CC0 / Apache 2.0" "symbol:gladLoadGL"
            DEBIAN python3-glad)

pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
quor_credit("libmpg123" "https://www.mpg123.de/" "Wiedergabe von MP3 · LGPL 2.1, dynamisch gelinkt"
            "needed:libmpg123.so" DEBIAN libmpg123-dev)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
quor_credit("libsndfile" "https://libsndfile.github.io/libsndfile/"
            "Wiedergabe von WAV und FLAC · LGPL 2.1, dynamisch gelinkt" "needed:libsndfile.so"
            DEBIAN libsndfile1-dev)
# FFmpeg is opened when first used (src/platform/ffmpeg_library.cpp), so the
# program takes only its headers; the sonames follow the same versions.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample libswscale)
add_library(quor_ffmpeg_headers INTERFACE)
target_include_directories(quor_ffmpeg_headers SYSTEM INTERFACE
                           $<TARGET_PROPERTY:PkgConfig::FFMPEG,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(quor_ffmpeg_headers INTERFACE $<TARGET_PROPERTY:PkgConfig::FFMPEG,INTERFACE_COMPILE_OPTIONS>)
target_link_libraries(quor_ffmpeg_headers INTERFACE ${CMAKE_DL_LIBS})
set(_ffmpeg_loads)
foreach(_lib IN ITEMS libavformat libavcodec libavutil libswresample libswscale)
  string(REGEX MATCH "^[0-9]+" _major "${FFMPEG_${_lib}_VERSION}")
  list(APPEND _ffmpeg_loads "loads:${_lib}.so.${_major}")
endforeach()
quor_credit("FFmpeg" "https://ffmpeg.org/"
            "Wiedergabe von OGG Vorbis, Opus, AAC und ALAC, Video-Export · LGPL 2.1 / GPL 2, dynamisch gelinkt"
            ${_ffmpeg_loads} DEBIAN libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev)

# stb single-file libraries: Debian ships the headers under /usr/include/stb
# and the image reader and writer in libstb.
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
quor_credit("stb" "https://github.com/nothings/stb" "Bilder laden und speichern · Public Domain / MIT, © Sean Barrett"
            "needed:libstb.so" DEBIAN libstb-dev)

# libcurl is opened when the program first speaks HTTP (src/platform/curl_library.cpp):
# the build reads only its headers.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
get_target_property(CURL_HEADER_DIRS PkgConfig::CURL INTERFACE_INCLUDE_DIRECTORIES)
quor_credit("libcurl" "https://curl.se/" "Netzwerk · curl-Lizenz, © Daniel Stenberg und Mitwirkende"
            "loads:libcurl.so.4" DEBIAN libcurl4-openssl-dev)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
quor_credit("PulseAudio" "https://www.freedesktop.org/wiki/Software/PulseAudio/"
            "System-Sound unter Linux · LGPL 2.1, dynamisch gelinkt" "needed:libpulse.so"
            DEBIAN libpulse-dev)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
quor_credit("libsystemd (sd-bus)" "https://systemd.io/"
            "Titel anderer Player über MPRIS · LGPL 2.1, dynamisch gelinkt" "needed:libsystemd.so"
            DEBIAN libsystemd-dev)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
quor_credit("Fontconfig" "https://www.freedesktop.org/wiki/Software/fontconfig/"
            "Ersatzschriften für weitere Schriftsysteme · MIT-artige Lizenz, © Keith Packard und Mitwirkende"
            "needed:libfontconfig.so" DEBIAN libfontconfig-dev)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
quor_credit("libsodium" "https://libsodium.org/" "Signaturprüfung der Updates · ISC, © Frank Denis"
            "needed:libsodium.so" DEBIAN libsodium-dev)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
quor_credit("Zstandard" "https://facebook.github.io/zstd/" "Update-Pakete · BSD, © Meta Platforms, Inc."
            "needed:libzstd.so" DEBIAN libzstd-dev)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
quor_credit("zlib" "https://zlib.net/" "Gepackte ID3-Rahmen · zlib-Lizenz, © Jean-loup Gailly, Mark Adler"
            "needed:libz.so" DEBIAN zlib1g-dev)

# libunistring has no pkg-config file on Debian 12: header and library by name.
find_path(UNISTRING_INCLUDE_DIR unicase.h REQUIRED)
find_library(UNISTRING_LIBRARY NAMES unistring REQUIRED)
add_library(quor_unistring INTERFACE)
target_include_directories(quor_unistring SYSTEM INTERFACE ${UNISTRING_INCLUDE_DIR})
target_link_libraries(quor_unistring INTERFACE ${UNISTRING_LIBRARY})
quor_credit("GNU libunistring" "https://www.gnu.org/software/libunistring/"
            "Suche in allen Schriften, gleich ob groß oder klein geschrieben · LGPL 3 / GPL 2, dynamisch gelinkt"
            "needed:libunistring.so" DEBIAN libunistring-dev)

# qrcodegen (C++): header plus library.
find_path(QRCODEGEN_INCLUDE_DIR qrcodegen.hpp PATH_SUFFIXES qrcodegen qrcodegencpp)
find_library(QRCODEGEN_LIBRARY NAMES qrcodegencpp)
quor_credit("QR Code generator" "https://www.nayuki.io/page/qr-code-generator-library"
            "QR-Code der Fernbedienung · MIT, © Project Nayuki" "needed:libqrcodegencpp.so"
            DEBIAN libqrcodegencpp-dev)

# The two fonts are embedded as resources (cmake/EmbedResources.cmake).
quor_credit("Roboto, Cousine" "https://fonts.google.com/" "Schriften · Apache 2.0, © Google"
            "resource:fonts/ui.ttf" "resource:fonts/mono.ttf" DEBIAN fonts-roboto-unhinted fonts-croscore)

quor_write_credits()

# Test-only: the loudness reference of the library's tests (not linked into
# the program, so not credited) and the test framework.
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
# TagLib: the second independent reader of the tags the writer leaves.
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
find_package(GTest REQUIRED)
