# swaylet_embed(<target> FUNCTION <c++ function name> BASE_DIR <dir> FILES <files...>)
#
# Embeds files in <target>. Generates one C++ source that pulls each file in
# with the assembler's .incbin (fast to compile, whatever the file's size) and
# defines
#   std::span<const swaylet_core::EmbeddedFile> <function>();
# in the namespace given by the function name (for example
# "swaylet_core::builtin_files"), listing each file by its path relative to
# BASE_DIR, its media type and its bytes. Declare the function in a header of
# the library that owns the data.
set(_swaylet_embed_template "${CMAKE_CURRENT_LIST_DIR}/embedded.cpp.in")

function(swaylet_embed target)
  cmake_parse_arguments(ARG "" "FUNCTION;BASE_DIR" "FILES" ${ARGN})
  if(NOT ARG_FUNCTION OR NOT ARG_BASE_DIR)
    message(FATAL_ERROR "swaylet_embed needs FUNCTION and BASE_DIR")
  endif()
  string(REPLACE "::" ";" name_parts "${ARG_FUNCTION}")
  list(POP_BACK name_parts function_name)
  list(JOIN name_parts "::" namespace_name)
  string(MAKE_C_IDENTIFIER "${ARG_FUNCTION}" symbol_base)

  set(asm_blocks "")
  set(declarations "")
  set(entries "")
  set(index 0)
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(absolute "${file}" ABSOLUTE BASE_DIR "${ARG_BASE_DIR}")
    file(RELATIVE_PATH relative "${ARG_BASE_DIR}" "${absolute}")
    if(relative MATCHES "[\"\\\\]")
      message(FATAL_ERROR "swaylet_embed: unsupported character in ${relative}")
    endif()
    get_filename_component(extension "${absolute}" LAST_EXT)
    string(TOLOWER "${extension}" extension)
    _swaylet_media_type("${extension}" media_type)
    set(symbol "${symbol_base}_${index}")
    string(APPEND asm_blocks
      "    \".balign 16\\n\"\n"
      "    \"${symbol}:\\n\"\n"
      "    \".incbin \\\"${absolute}\\\"\\n\"\n"
      "    \"${symbol}_end:\\n\"\n"
      "    \".byte 0\\n\"\n")
    string(APPEND declarations
      "extern \"C\" const unsigned char ${symbol}[];\nextern \"C\" const unsigned char ${symbol}_end[];\n")
    string(APPEND entries
      "    {\"${relative}\", \"${media_type}\", {${symbol}, static_cast<std::size_t>(${symbol}_end - ${symbol})}},\n")
    math(EXPR index "${index} + 1")
  endforeach()

  set(output "${CMAKE_CURRENT_BINARY_DIR}/${symbol_base}_embedded.cpp")
  configure_file("${_swaylet_embed_template}" "${output}" @ONLY)
  target_sources(${target} PRIVATE "${output}")
  set_source_files_properties("${output}" PROPERTIES OBJECT_DEPENDS "${ARG_FILES}")
endfunction()

function(_swaylet_media_type extension out)
  set(types
    ".html" "text/html"
    ".js" "text/javascript"
    ".css" "text/css"
    ".json" "application/json"
    ".svg" "image/svg+xml"
    ".png" "image/png"
    ".webp" "image/webp"
    ".ico" "image/x-icon"
    ".wav" "audio/wav"
    ".mp3" "audio/mpeg"
    ".ogg" "audio/ogg"
    ".txt" "text/plain")
  set(result "application/octet-stream")
  list(FIND types "${extension}" found)
  if(found GREATER_EQUAL 0)
    math(EXPR type_index "${found} + 1")
    list(GET types ${type_index} result)
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
