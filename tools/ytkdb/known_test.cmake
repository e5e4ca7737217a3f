# Known files from a folder of trusted files: the base "ytkdb knownbase" writes in one step is
# the one a manifest line "known FOLDER" builds, and the engine trusts every file under the
# folder (copies of one file stored once) and no other. Run as:
# cmake -DYTKDB=... -DWORK=... -P known_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/trusted/sub/deeper ${WORK}/other)
file(WRITE ${WORK}/trusted/a.dll "first trusted file")
file(WRITE ${WORK}/trusted/sub/b.exe "second trusted file, in a subfolder")
file(WRITE ${WORK}/trusted/sub/deeper/copy.dll "first trusted file")
file(WRITE ${WORK}/trusted/empty.txt "")
file(WRITE ${WORK}/other/c.dll "a file nobody vouched for")
set(ENV{SOURCE_DATE_EPOCH} 1796000000)
execute_process(COMMAND ${YTKDB} knownbase ${WORK}/signf001.ytk ${WORK}/trusted
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "3 known files\n")
  message(FATAL_ERROR "ytkdb knownbase: ${rc} ${out}")
endif()
file(WRITE ${WORK}/known.txt "kind knownfiles\ndate build\nknown trusted\n")
execute_process(COMMAND ${YTKDB} base ${WORK}/known.txt ${WORK}/manifest.ytk RESULT_VARIABLE rc)
file(SHA256 ${WORK}/signf001.ytk one)
file(SHA256 ${WORK}/manifest.ytk two)
if(NOT rc EQUAL 0 OR NOT one STREQUAL two)
  message(FATAL_ERROR "knownbase and the manifest line differ: ${rc}")
endif()
file(WRITE ${WORK}/container.txt "entry main001.ytk main.txt\nentry signf001.ytk known.txt\n")
file(WRITE ${WORK}/main.txt "kind signatures\ndate 2026-12-01\n")
execute_process(COMMAND ${YTKDB} container ${WORK}/container.txt ${WORK}/db.bin RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ytkdb container: ${rc}")
endif()
execute_process(COMMAND ${YTKDB} check ${WORK}/db.bin ${WORK}/trusted/sub/b.exe ${WORK}/trusted/sub/deeper/copy.dll
                        ${WORK}/other/c.dll
                OUTPUT_VARIABLE verdict RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT verdict MATCHES "b.exe: 0  \\(known good\\)\n.*copy.dll: 0  \\(known good\\)\n.*c.dll: 0 \n")
  message(FATAL_ERROR "ytkdb check: ${rc} ${verdict}")
endif()
# A path that is neither a file nor a folder makes no base.
execute_process(COMMAND ${YTKDB} knownbase ${WORK}/none.ytk ${WORK}/missing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR EXISTS ${WORK}/none.ytk OR NOT err MATCHES "neither a file nor a folder")
  message(FATAL_ERROR "a missing folder: ${rc} ${err}")
endif()
file(REMOVE_RECURSE ${WORK})
