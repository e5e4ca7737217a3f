# The mirror sets and base files of the base-folder tests, written by the project's own tooling:
# a signing key, a sample only the newer set's signature base knows, that base and an older one
# of the same name without the sample, each in a signed set (serials 2 and 1), and extra bases
# for the folder (one for a newer program, and two good ones the tests damage).
# Run as: cmake -DYTKDB=... -DOUT=... -P base_folder_fixture.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/new ${OUT}/old)
function(ytkdb)
  execute_process(COMMAND ${YTKDB} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ytkdb ${ARGN}: ${rc} ${err}")
  endif()
  set(ytkdb_out "${out}" PARENT_SCOPE)
endfunction()

ytkdb(keygen ${OUT}/mirror.pem ${OUT}/mirror.pub)
string(REPEAT "bytes of a sample that only the newer update's signatures know " 40 sample)
file(WRITE ${OUT}/sample.bin "${sample}")
ytkdb(sig ${OUT}/sample.bin Test.OnlyInTheNewerUpdate)
set(sig "${ytkdb_out}")
file(WRITE ${OUT}/new.txt "kind signatures\ndate build\n${sig}")
file(WRITE ${OUT}/old.txt "kind signatures\ndate 2020-01-01\n")
ytkdb(base ${OUT}/new.txt ${OUT}/new/main002.ytk)
ytkdb(base ${OUT}/old.txt ${OUT}/old/main002.ytk)
ytkdb(update ${OUT}/new/ytkupd.zip ${OUT}/mirror.pem --serial=2 ${OUT}/new/main002.ytk)
ytkdb(update ${OUT}/old/ytkupd.zip ${OUT}/mirror.pem --serial=1 ${OUT}/old/main002.ytk)

file(WRITE ${OUT}/toonew.txt "kind signatures\ndate build\nminversion 9.0\n${sig}")
ytkdb(base ${OUT}/toonew.txt ${OUT}/toonew.ytk)
ytkdb(base ${OUT}/new.txt ${OUT}/extra.ytk)
file(MAKE_DIRECTORY ${OUT}/known)
file(WRITE ${OUT}/known/trusted.bin "a file the technician trusts")
ytkdb(knownbase ${OUT}/known.ytk ${OUT}/known)
