# Shared script code: a script line {$USE NAME} is replaced by common/NAME.pas beside the manifest,
# so the built base is exactly the one built from the script with that text written in; a shared
# file used twice comes in once; a missing or misspelt one stops the build with the script, the
# line and the file named. Run as: cmake -DYTKDB=... -DWORK=... -P splice_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/spliced/common ${WORK}/spliced/s ${WORK}/written/s)
set(greet "function Greeting : string;\nbegin\n  Result := 'hi';\nend;\n")
set(twice "{$USE greet}\nfunction Twice : string;\nbegin\n  Result := Greeting + Greeting;\nend;\n")
set(body "begin\n  AddToLog(Twice, 1);\nend.\n")
file(WRITE ${WORK}/spliced/common/greet.pas "${greet}")
file(WRITE ${WORK}/spliced/common/twice.pas "${twice}")
file(WRITE ${WORK}/spliced/s/a.pas "// a\n{$USE greet}\n  {$USE twice}\n${body}")
file(WRITE ${WORK}/written/s/a.pas "// a\n${greet}\nfunction Twice : string;\nbegin\n  Result := Greeting + Greeting;\nend;\n\n${body}")
foreach(d spliced written)
  file(WRITE ${WORK}/${d}/scripts.txt "kind scripts\ndate 2026-12-01\nitem s/a.pas A\n")
  execute_process(COMMAND ${YTKDB} base ${WORK}/${d}/scripts.txt ${WORK}/${d}/scripts.ytk
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${d}: exit ${rc}, said: ${err}")
  endif()
endforeach()
file(SHA256 ${WORK}/spliced/scripts.ytk a)
file(SHA256 ${WORK}/written/scripts.ytk b)
if(NOT a STREQUAL b)
  message(FATAL_ERROR "the spliced base differs from the one with the shared code written in")
endif()
foreach(row
    "{$USE nosuch}|s/a.pas, line 2: ..USE nosuch.: cannot read .*common/nosuch.pas"
    "{$USE Greet}|s/a.pas, line 2: shared-code name \"Greet\" is not lower-case"
    "{$USE}|s/a.pas, line 2: a shared-code line reads ..USE NAME."
    "{$USE greet|s/a.pas, line 2: a shared-code line reads")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 line)
  list(GET row 1 expected)
  file(WRITE ${WORK}/spliced/s/a.pas "// a\n${line}\n${body}")
  execute_process(COMMAND ${YTKDB} base ${WORK}/spliced/scripts.txt ${WORK}/bad.ytk
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "${expected}" OR EXISTS ${WORK}/bad.ytk)
    message(FATAL_ERROR "${line}: exit ${rc}, said: ${err}")
  endif()
endforeach()
# An error inside shared code names the shared file too.
file(WRITE ${WORK}/spliced/common/twice.pas "{$USE absent}\n")
file(WRITE ${WORK}/spliced/s/a.pas "{$USE twice}\n${body}")
execute_process(COMMAND ${YTKDB} base ${WORK}/spliced/scripts.txt ${WORK}/bad.ytk RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "s/a.pas, line 1: in shared code twice, line 1: ..USE absent.: cannot read")
  message(FATAL_ERROR "nested: exit ${rc}, said: ${err}")
endif()
file(REMOVE_RECURSE ${WORK})
