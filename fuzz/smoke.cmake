# Runs every fuzz target for SECONDS on its seed inputs, one after the
# other; stops with an error at the first target that crashes or leaks.
foreach(name IN LISTS TARGETS)
  set(work ${DIR}/corpus/${name})
  set(crashes ${DIR}/crashes/${name}/)
  file(MAKE_DIRECTORY ${work} ${crashes})
  message(STATUS "fuzz_${name}: ${SECONDS} s")
  execute_process(
    COMMAND ${DIR}/fuzz_${name} -max_total_time=${SECONDS} -timeout=25 -rss_limit_mb=2048
            -artifact_prefix=${crashes} ${work} ${SEEDS}/${name}
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
  string(REGEX MATCH "#[0-9]+[ \t]+DONE[^\n]*" done "${out}")
  if(NOT rc EQUAL 0)
    message("${out}")
    message(FATAL_ERROR "fuzz_${name} failed (exit ${rc}); the input is in ${crashes}")
  endif()
  message(STATUS "fuzz_${name}: ${done}")
endforeach()
