# Run by varelle_embed_text: writes HEADER holding SOURCE's bytes as the array SYMBOL.
file(READ ${SOURCE} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# Twenty bytes a line keeps the header readable in a diff or a debugger.
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){20})" "\\1\n  " bytes "${bytes}")
file(WRITE ${HEADER}.tmp
"// Generated from ${SOURCE} at build time; do not edit.
#pragma once
#include <cstddef>
inline constexpr char ${SYMBOL}[] = {
  ${bytes}'\\0'};
inline constexpr std::size_t ${SYMBOL}Size = ${size};
")
file(RENAME ${HEADER}.tmp ${HEADER})
