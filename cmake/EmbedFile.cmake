# Writes one file's bytes, unchanged, as a C++ byte array:
#   cmake -DINPUT=file -DOUTPUT=out.cpp -DSYMBOL=name -DNAME=resource/name -P EmbedFile.cmake
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _hexlen)
math(EXPR _size "${_hexlen} / 2")
if(_size EQUAL 0)
  set(_bytes "0")
else()
  # 32 bytes to a line keeps the generated file readable for a compiler error.
  string(REGEX REPLACE "(................................................................)" "\\1\n" _hex "${_hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${NAME}. Do not edit.
#include <cstddef>
extern const unsigned char ${SYMBOL}[];
extern const std::size_t ${SYMBOL}_size;
alignas(16) const unsigned char ${SYMBOL}[] = {
${_bytes}
};
const std::size_t ${SYMBOL}_size = ${_size};
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
