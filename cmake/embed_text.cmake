# tg_embed_text(<target> NAMESPACE <ns> SYMBOL <name> FILE <file>)
# Compiles a text file of the source tree into <target> as `const char* const <ns>::<name>`,
# so the program carries the text and never looks for the source tree at run time. The
# file stays a file of its own, which its own tools (a JavaScript parser, an editor) can read.
#
# Run as a script (cmake -P) it writes the C++ source: INPUT, OUTPUT, NAMESPACE, SYMBOL.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" text)
  set(delimiter "tg_embed")
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds the raw string's closing delimiter )${delimiter}\"")
  endif()
  get_filename_component(name "${INPUT}" NAME)
  file(WRITE "${OUTPUT}"
    "// Made by the build from ${name}: edit that file.\n"
    "namespace ${NAMESPACE} {\n"
    "extern const char* const ${SYMBOL};\n"
    "const char* const ${SYMBOL} = R\"${delimiter}(${text})${delimiter}\";\n"
    "}  // namespace ${NAMESPACE}\n")
  return()
endif()

set(TG_EMBED_TEXT_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(tg_embed_text target)
  cmake_parse_arguments(ARG "" "NAMESPACE;SYMBOL;FILE" "" ${ARGN})
  get_filename_component(input ${ARG_FILE} ABSOLUTE)
  get_filename_component(stem ${ARG_FILE} NAME)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${stem}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAMESPACE=${ARG_NAMESPACE}
            -DSYMBOL=${ARG_SYMBOL} -P ${TG_EMBED_TEXT_SCRIPT}
    DEPENDS ${input} ${TG_EMBED_TEXT_SCRIPT}
    COMMENT "Embedding ${ARG_FILE}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
