# Run by CPack on the staged files just before it builds the package. The folders made
# on the way (usr, usr/share/metainfo, var/lib, ...) got their mode from the umask of
# whoever builds; a package must not carry a 0700 /usr. All of them become 0755, except
# the shared settings folder, which keeps the mode its install rule gave it.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}" AND NOT path MATCHES "/var/lib/dawnling$")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
