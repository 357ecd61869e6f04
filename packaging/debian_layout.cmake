# Run by CPack on the package's tree after the install, before the packing: what a Debian
# package holds beyond what `cmake --install` lays out. The manual pages and the changelog
# compressed (gzip -9n: no name or time inside, so a build makes the same bytes again), the
# node's settings in /etc/lumbrack (a conffile, see conffiles), the call log's folder, and the
# lintian overrides with their reasons.
set(tree "${CPACK_TEMPORARY_DIRECTORY}")
set(prefix "${tree}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(from "${CPACK_LUMBRACK_PACKAGING_DIR}")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(searchable OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
               WORLD_EXECUTE)

file(GLOB pages "${prefix}/share/man/man1/*.1")
foreach(file IN LISTS pages ITEMS "${prefix}/share/doc/lumbrack/changelog")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()

foreach(folder "${tree}/etc" "${tree}/etc/lumbrack" "${tree}/var" "${tree}/var/log"
               "${tree}/var/log/lumbrack" "${prefix}/share/lintian"
               "${prefix}/share/lintian/overrides")
  file(MAKE_DIRECTORY "${folder}")
  file(CHMOD "${folder}" PERMISSIONS ${searchable})
endforeach()
configure_file("${from}/node.conf" "${tree}/etc/lumbrack/node.conf" COPYONLY)
configure_file("${from}/lintian-overrides" "${prefix}/share/lintian/overrides/lumbrack" COPYONLY)
file(CHMOD "${tree}/etc/lumbrack/node.conf" "${prefix}/share/lintian/overrides/lumbrack"
     PERMISSIONS ${readable})
