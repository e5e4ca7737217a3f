# ytkdb against its input limits: a manifest of 200,000 signatures (over 16 MiB) builds, and a
# manifest or a script source over its limit is refused with its size and the limit, as is a
# missing one with "cannot read". The oversized files are sparse: nothing that large is written.
# Run as: cmake -DYTKDB=... -DWORK=... -P limits_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

string(REPEAT "sig Trojan-Downloader.Win32.Agent.abcdef 123456 123456 0x12345678 0x9ABCDEF0 0x0FEDCBA9 0x87654321\n"
       200000 sigs)
file(WRITE ${WORK}/main.txt "kind signatures\ndate 2026-12-01\ncompact yes\n${sigs}")
file(SIZE ${WORK}/main.txt size)
if(size LESS 16777216)
  message(FATAL_ERROR "the manifest has ${size} bytes; it must be larger than 16 MiB")
endif()
file(WRITE ${WORK}/container.txt "entry main001.ytk main.txt\n")
execute_process(COMMAND ${YTKDB} container ${WORK}/container.txt ${WORK}/db.bin RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "200,000 signatures: ${rc} ${err}")
endif()
execute_process(COMMAND ${YTKDB} verify ${WORK}/db.bin OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "main001.ytk .* 200000 signatures")
  message(FATAL_ERROR "200,000 signatures read back: ${rc} ${out}")
endif()

execute_process(COMMAND truncate -s 268435457 ${WORK}/huge.txt)
execute_process(COMMAND truncate -s 16777217 ${WORK}/big.pas)
file(WRITE ${WORK}/script.txt "kind signatures\nscript 1 big.pas\n")
foreach(row
    "huge.txt|huge.txt is 268435457 bytes, over the limit of 268435456 bytes for a manifest"
    "script.txt|big.pas is 16777217 bytes, over the limit of 16777216 bytes for a script or text source"
    "missing.txt|cannot read [^\n]*missing.txt")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 manifest)
  list(GET row 1 expected)
  file(WRITE ${WORK}/container.txt "entry main001.ytk ${manifest}\n")
  execute_process(COMMAND ${YTKDB} container ${WORK}/container.txt ${WORK}/db.bin RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "${expected}")
    message(FATAL_ERROR "${manifest}: exit ${rc}, said: ${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
