# Turns every .glsl file of the project into a C++ byte array at build time, so shader
# texts live in real .glsl files and still ship inside the plugin binary. A byte array
# (rather than a string literal) keeps long texts within every compiler's literal limit.
#
# embed_glsl(<target> <out-dir> [HEADER <name>] <file>...) adds the generated sources to
# <target> and writes <out-dir>/<name> (GlslSources.h unless named), which declares one
# `extern const char kGlsl_<stem>[]` per file (<stem> is the file name without ".glsl";
# stems must be unique across every header a target sees).

set(_EMBED_GLSL_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

if(EMBED_GLSL_RUN)
  # Script mode: cmake -DEMBED_GLSL_RUN=1 -DIN=... -DOUT=... -DSYM=... -P EmbedGlsl.cmake
  file(READ "${IN}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  file(WRITE "${OUT}" "// Generated from ${IN}; edit the .glsl file instead.\nextern const char ${SYM}[];\nconst char ${SYM}[] = {\n${bytes}0x00};\n")
  return()
endif()

function(embed_glsl target outdir)
  cmake_parse_arguments(PARSE_ARGV 2 EMBED "" "HEADER" "")
  if(NOT EMBED_HEADER)
    set(EMBED_HEADER GlslSources.h)
  endif()
  set(header "${outdir}/${EMBED_HEADER}")
  set(decls "// Generated: the project's GLSL texts as NUL-terminated byte arrays.\n#pragma once\n")
  foreach(src IN LISTS EMBED_UNPARSED_ARGUMENTS)
    get_filename_component(stem "${src}" NAME_WE)
    string(MAKE_C_IDENTIFIER "${stem}" stem)
    set(sym "kGlsl_${stem}")
    set(out "${outdir}/glsl_${stem}.cpp")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -DEMBED_GLSL_RUN=1 -DIN=${src} -DOUT=${out} -DSYM=${sym} -P ${_EMBED_GLSL_SCRIPT}
      DEPENDS "${src}" "${_EMBED_GLSL_SCRIPT}"
      COMMENT "Embedding ${stem}.glsl"
      VERBATIM)
    target_sources(${target} PRIVATE "${out}")
    string(APPEND decls "extern const char ${sym}[];\n")
  endforeach()
  file(MAKE_DIRECTORY "${outdir}")
  file(CONFIGURE OUTPUT "${header}" CONTENT "${decls}")
  target_include_directories(${target} PUBLIC "${outdir}")
endfunction()
