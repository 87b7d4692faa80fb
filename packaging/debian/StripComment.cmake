# Run by CPack on the staged files after StagedModes.cmake. CPack's strip leaves the
# .comment section (the compiler's version strings) in the programs; Debian's dh_strip
# removes it and .note, and so do we.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
foreach(program "${root}/bin/dawnling" "${root}/libexec/dawnling-wake")
  execute_process(COMMAND "${CPACK_DAWNLING_STRIP}" --remove-section=.comment
                          --remove-section=.note "${program}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not strip ${program}")
  endif()
endforeach()
