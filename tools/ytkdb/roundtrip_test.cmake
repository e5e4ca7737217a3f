# End to end through the program: ytkdb computes a signature from a sample file, builds a
# container from a manifest holding it, and the engine's verdict on the sample is 1 with the
# signature's name. Run as: cmake -DYTKDB=... -DWORK=... -P roundtrip_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPEAT "sample bytes of a file that stands for a threat " 300 text)
file(WRITE ${WORK}/sample.bin "${text}")
execute_process(COMMAND ${YTKDB} sig ${WORK}/sample.bin Test.RoundTrip
                OUTPUT_VARIABLE sig RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT sig MATCHES "^sig Test.RoundTrip 14400 14400 ")
  message(FATAL_ERROR "ytkdb sig: ${rc} ${sig}")
endif()
file(WRITE ${WORK}/main.txt "kind signatures\ndate 2026-12-01\n${sig}")
file(WRITE ${WORK}/container.txt "entry main001.ytk main.txt\n")
execute_process(COMMAND ${YTKDB} container ${WORK}/container.txt ${WORK}/db.bin RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ytkdb container: ${rc}")
endif()
execute_process(COMMAND ${YTKDB} check ${WORK}/db.bin ${WORK}/sample.bin OUTPUT_VARIABLE verdict RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT verdict MATCHES "sample.bin: 1 Test.RoundTrip\n")
  message(FATAL_ERROR "ytkdb check: ${rc} ${verdict}")
endif()
# The second byte changed (the first has weight 0 in its window): three of four sums still
# equal, so a suspicion with the file's sums instead of a detection.
string(SUBSTRING "${text}" 2 14398 rest)
file(WRITE ${WORK}/sample.bin "sX${rest}")
execute_process(COMMAND ${YTKDB} check ${WORK}/db.bin ${WORK}/sample.bin OUTPUT_VARIABLE verdict)
if(NOT verdict MATCHES "sample.bin: 2 Test.RoundTrip \\( [0-9A-F]+ [0-9A-F]+ [0-9A-F]+ [0-9A-F]+ 14400\\)\n")
  message(FATAL_ERROR "changed sample: ${verdict}")
endif()
file(REMOVE_RECURSE ${WORK})
