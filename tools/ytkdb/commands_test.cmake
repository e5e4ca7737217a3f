# The command-description manifest: a command's declaration and help lines belong to the
# command line before them, and a line that has no command, comes twice or has no text is
# refused with its line number instead of being dropped or put under another command.
# Run as: cmake -DYTKDB=... -DWORK=... -P commands_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(head "kind commands\ndate 2026-12-01\ngroup 1 $YTK2301\n")
set(cmd "command 1 1 AddToLog\n")
foreach(row
    "${cmd}decl procedure AddToLog(S : string)\nen Writes S to the log\nru Выводит S в протокол\n|"
    "decl procedure AddToLog(S : string)\n${cmd}|line 4: decl before any command"
    "${cmd}en Writes S\nen Writes S again\n|line 6: en twice for AddToLog"
    "${cmd}ru\n|line 5: ru needs a text"
    "${cmd}group 2 $YTK2302\nen Writes S\n|line 6: en before any command")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 body)
  list(LENGTH row n)
  set(expected "")
  if(n GREATER 1)
    list(GET row 1 expected)
  endif()
  file(WRITE ${WORK}/vse.txt "${head}${body}")
  file(WRITE ${WORK}/container.txt "entry vse_ru.ytk vse.txt\n")
  execute_process(COMMAND ${YTKDB} container ${WORK}/container.txt ${WORK}/db.bin RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(expected STREQUAL "")
    execute_process(COMMAND ${YTKDB} verify ${WORK}/db.bin OUTPUT_VARIABLE out RESULT_VARIABLE vrc)
    if(NOT rc EQUAL 0 OR NOT vrc EQUAL 0 OR NOT out MATCHES "1 groups, 1 commands")
      message(FATAL_ERROR "a whole command: ${rc} ${err} ${out}")
    endif()
  elseif(rc EQUAL 0 OR NOT err MATCHES "${expected}")
    message(FATAL_ERROR "${body}: exit ${rc}, said: ${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
