# Assembles the portable folder: the programs with the page folder "web"
# beside them. Run by the "portable" target; DEST's "userdata" (the data of
# whoever runs the app from there) is never touched.
if(NOT EXISTS ${PAGE}/index.html)
  message(FATAL_ERROR "the page is not built: ${PAGE}/index.html is missing (run scripts/build-web.sh)")
endif()
file(MAKE_DIRECTORY ${DEST})
foreach(program IN LISTS PROGRAMS)
  # Removed first: a copy running from here keeps its old file.
  get_filename_component(name ${program} NAME)
  file(REMOVE ${DEST}/${name})
  file(COPY ${program} DESTINATION ${DEST})
endforeach()
file(REMOVE_RECURSE ${DEST}/web)
file(COPY ${PAGE}/ DESTINATION ${DEST}/web)
