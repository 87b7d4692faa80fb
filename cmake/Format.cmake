# `format` rewrites every tracked C++ file by .clang-format; `format-check` fails, listing
# the differences, when any file is not formatted so.
find_program(CLANG_FORMAT NAMES clang-format clang-format-14)
if(CLANG_FORMAT)
  set(DAWNLING_FORMAT_FILES git ls-files -z -- "*.cpp" "*.h")
  add_custom_target(format
    COMMAND ${DAWNLING_FORMAT_FILES} | xargs -0 ${CLANG_FORMAT} -i
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} VERBATIM)
  add_custom_target(format-check
    COMMAND ${DAWNLING_FORMAT_FILES} | xargs -0 ${CLANG_FORMAT} --dry-run --Werror
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} VERBATIM)
endif()
