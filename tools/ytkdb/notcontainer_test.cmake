# check, dump and verify read only a container: an empty file, a text, a single base, a file of
# zeros as long as a directory and a container cut short are each refused with what they are and
# a non-zero exit, where a reader of no bases would have passed every checked file as clean.
# Run as: cmake -DYTKDB=... -DWORK=... -P notcontainer_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/main.txt "kind signatures\ndate 2026-12-01\nsig Test.Sample 1 2 0x1 0x2 0x3 0x4\n")
file(WRITE ${WORK}/container.txt "entry main001.ytk main.txt\n")
execute_process(COMMAND ${YTKDB} container ${WORK}/container.txt ${WORK}/db.bin RESULT_VARIABLE rc ERROR_VARIABLE err)
execute_process(COMMAND ${YTKDB} base ${WORK}/main.txt ${WORK}/main001.ytk RESULT_VARIABLE brc ERROR_VARIABLE berr)
if(NOT rc EQUAL 0 OR NOT brc EQUAL 0)
  message(FATAL_ERROR "fixtures: ${rc} ${err} ${brc} ${berr}")
endif()
file(WRITE ${WORK}/sample.txt "a file to check\n")
file(TOUCH ${WORK}/empty.bin)
file(WRITE ${WORK}/text.bin "kind signatures\nthis is a manifest, not its container\n")
execute_process(COMMAND truncate -s 8000 ${WORK}/zeros.bin)
file(COPY_FILE ${WORK}/db.bin ${WORK}/cut.bin)
execute_process(COMMAND truncate -s 7440 ${WORK}/cut.bin)

# The whole container is read by all three.
foreach(cmd check dump verify)
  set(args ${WORK}/db.bin)
  if(cmd STREQUAL "check")
    list(APPEND args ${WORK}/sample.txt)
  endif()
  execute_process(COMMAND ${YTKDB} ${cmd} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${cmd} of a whole container: ${rc} ${out} ${err}")
  endif()
endforeach()

foreach(row
    "empty.bin|the file is empty"
    "text.bin|[0-9]+ bytes, shorter than a container's directory"
    "main001.ytk|it is a single base file"
    "zeros.bin|its directory lists no entries"
    "cut.bin|entry 1 of its directory has no name or lies outside the file")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 file)
  list(GET row 1 expected)
  foreach(cmd check dump verify)
    set(args ${WORK}/${file})
    if(cmd STREQUAL "check")
      list(APPEND args ${WORK}/sample.txt)
    endif()
    execute_process(COMMAND ${YTKDB} ${cmd} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(rc EQUAL 0 OR NOT err MATCHES "${file} is not a container: ${expected}" OR out MATCHES "sample.txt")
      message(FATAL_ERROR "${cmd} ${file}: exit ${rc}, printed: ${out}, said: ${err}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK})
