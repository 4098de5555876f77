# Embeds text files into a program at build time: varelle_embed_text(TARGET SYMBOL FILE)
# generates <build>/embedded/<SYMBOL>.h, which defines the file's bytes as
#   inline constexpr char SYMBOL[] (with a terminating zero) and SYMBOL##Size (without it),
# and adds <build>/embedded to TARGET's include path. The header is regenerated when the file
# changes. Bytes, not a string literal, so no content can end the literal early.
set(VARELLE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedTextRun.cmake)

function(varelle_embed_text target symbol file)
  get_filename_component(source ${file} ABSOLUTE)
  set(out_dir ${CMAKE_BINARY_DIR}/embedded)
  set(header ${out_dir}/${symbol}.h)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DHEADER=${header} -DSYMBOL=${symbol}
      -P ${VARELLE_EMBED_SCRIPT}
    DEPENDS ${source} ${VARELLE_EMBED_SCRIPT}
    COMMENT "Embedding ${file} as ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} PRIVATE ${out_dir})
endfunction()
