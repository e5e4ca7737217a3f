# Helpers that keep the split between portable and Windows-only code in one place.
#
# ytk_library(NAME DIR SUBDIRS <folders...> WIN_ONLY <files...> EXCLUDE <files...>
#             NO_UNITY <files...> DEPS <libs...> WIN_DEPS <libs...>)
#   SUBDIRS names the folders below DIR (by concern) whose sources belong to the same library;
#   WIN_ONLY, EXCLUDE and NO_UNITY name files relative to DIR ("unpack/qYTKArcKernelWin.cpp").
#   NO_UNITY names the sources that compile as themselves in a unity build (YTK_PRODUCT_UNITY):
#   one whose file-local names (anonymous namespace, static) another source of its batch also
#   defines or overloads, or whose meaning or warnings a batch would change otherwise. In the
#   Windows tree a portable source that includes windows.h (itself or through one of our headers)
#   passes its macros on to the sources after it in its batch: as no source tests a windows.h
#   macro (#ifdef), they can only rename names, which fails to compile or to link instead of
#   changing what a source means.
#   A library compiles only the sources of its own folder: what two layers share lives in the
#   lower one.
#   Every *.cpp in DIR is portable unless listed under WIN_ONLY. The native tree builds only the
#   portable ones; as the host has no windows.h, a portable source that includes it fails there.
function(ytk_library name dir)
  cmake_parse_arguments(A "" "" "SUBDIRS;WIN_ONLY;EXCLUDE;NO_UNITY;DEPS;WIN_DEPS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(sub ${A_SUBDIRS})
    file(GLOB sub_srcs CONFIGURE_DEPENDS ${dir}/${sub}/*.cpp)
    list(APPEND all ${sub_srcs})
  endforeach()
  set(portable ${all})
  foreach(f ${A_EXCLUDE})
    list(REMOVE_ITEM portable ${dir}/${f})
  endforeach()
  set(win "")
  foreach(f ${A_WIN_ONLY})
    list(REMOVE_ITEM portable ${dir}/${f})
    if(EXISTS ${dir}/${f})
      list(APPEND win ${dir}/${f})
    endif()
  endforeach()
  if(YTK_WIN)
    set(srcs ${portable} ${win})
  else()
    set(srcs ${portable})
  endif()
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    if(YTK_WIN)
      target_link_libraries(${name} INTERFACE ${A_WIN_DEPS})
    endif()
    return()
  endif()
  if(NOT YTK_PRODUCT_UNITY EQUAL 1 AND NOT YTK_FUZZ)
    # Unity batches as for the test programs: the Windows-only sources form batches of their own,
    # which start with the precompiled windows.h as each of those sources does.
    set(alone_portable "")
    set(alone_win "")
    foreach(f ${A_NO_UNITY})
      if(${dir}/${f} IN_LIST portable)
        list(REMOVE_ITEM portable ${dir}/${f})
        list(APPEND alone_portable ${dir}/${f})
      elseif(${dir}/${f} IN_LIST win)
        list(REMOVE_ITEM win ${dir}/${f})
        list(APPEND alone_win ${dir}/${f})
      elseif(NOT EXISTS ${dir}/${f})
        message(FATAL_ERROR "ytk_library: no ${dir}/${f}")
      endif()
    endforeach()
    ytk_unity_batches(portable ${name} "" ${YTK_PRODUCT_UNITY} ${portable})
    if(YTK_WIN)
      ytk_unity_batches(win ${name}_win "" ${YTK_PRODUCT_UNITY} ${win})
    else()
      set(win "")
    endif()
    set(batches ${portable} ${win})
    ytk_unity_prune(${name} ${batches})
    set(wrapped ${srcs})
    list(REMOVE_ITEM wrapped ${batches} ${alone_portable} ${alone_win})
    if(wrapped)
      set_source_files_properties(${wrapped} PROPERTIES HEADER_FILE_ONLY ON)
    endif()
    list(APPEND srcs ${batches})
    list(REMOVE_DUPLICATES srcs)
    list(APPEND portable ${alone_portable})
    list(APPEND win ${alone_win})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  if(YTK_WIN)
    target_link_libraries(${name} PUBLIC ${A_WIN_DEPS})
    ytk_win_precompiled(${name} WINDOWS ${win} PORTABLE ${portable})
  elseif(YTK_NATIVE_PCH AND NOT YTK_FUZZ)
    ytk_native_precompiled(${name})
  endif()
endfunction()

# ytk_resource_object(OUT NAME CONTENT FILE...): for the Windows tree, a resource script of one
# line, CONTENT, compiled by windres into NAME.res.o of the current binary folder and rebuilt when
# a FILE it names changes; the object's path goes to OUT.
function(ytk_resource_object out name content)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/${name}.res.o)
  file(CONFIGURE OUTPUT ${rc} CONTENT "${content}\n")
  add_custom_command(OUTPUT ${obj}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${obj}
    DEPENDS ${rc} ${ARGN} VERBATIM)
  set_source_files_properties(${obj} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  set(${out} ${obj} PARENT_SCOPE)
endfunction()

# ytk_native_precompiled(TARGET): the sources of TARGET start with the standard headers that most
# product sources include, precompiled once for the sanitizer tree (YTK_NATIVE_PCH).
function(ytk_native_precompiled target)
  if(NOT TARGET ytk_native_pch)
    set(stub ${PROJECT_BINARY_DIR}/ytk_native_pch.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// Generated: the precompiled header's own target.\n")
    add_library(ytk_native_pch OBJECT ${stub})
    target_precompile_headers(ytk_native_pch PRIVATE
      <algorithm> <array> <cstdint> <cstdio> <cstring> <exception> <fstream> <functional>
      <memory> <mutex> <string> <string_view> <unordered_map> <vector>)
    ytk_pch_launcher(ytk_native_pch)
  endif()
  target_precompile_headers(${target} REUSE_FROM ytk_native_pch)
  ytk_pch_launcher(${target})
endfunction()

# ytk_win_precompiled(TARGET WINDOWS <sources...> PORTABLE <sources...>): the Windows-only sources
# of TARGET start with the precompiled cmake/ytk_win_pch.h (windows.h), built once for the tree. The portable sources compile as in the native tree, without it:
# windows.h's macros must not change what they mean.
function(ytk_win_precompiled target)
  cmake_parse_arguments(A "" "" "WINDOWS;PORTABLE" ${ARGN})
  if(NOT A_WINDOWS)
    return()
  endif()
  if(NOT TARGET ytk_win_pch)
    set(stub ${PROJECT_BINARY_DIR}/ytk_win_pch.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// Generated: the precompiled header's own target.\n")
    add_library(ytk_win_pch OBJECT ${stub})
    target_precompile_headers(ytk_win_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/ytk_win_pch.h)
    ytk_pch_launcher(ytk_win_pch)
  endif()
  target_precompile_headers(${target} REUSE_FROM ytk_win_pch)
  if(A_PORTABLE)
    set_source_files_properties(${A_PORTABLE} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  ytk_pch_launcher(${target})
endfunction()

# ytk_pch_launcher(TARGET): ccache caches the compiles of a target that uses a precompiled header
# only when told that the header's macros and time stamps may be taken as they are.
function(ytk_pch_launcher target)
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CCACHE_PROGRAM}")
  endif()
endfunction()

# Test sources are compiled in unity batches: each generated file includes up to YTK_UNITY_BATCH
# test sources, so GoogleTest's templates and our headers are compiled once per batch instead of
# once per file. The batch files include the sources by relative paths, so that __FILE__ (in every
# assertion) and the compiler cache do not depend on where the checkout lives. The Windows-only
# sources of a program form their own batches, which include windows.h first, as each of those
# sources does: its A/W macros then rename the same members whichever source of the batch comes
# first. A source that cannot share a translation unit is named under NO_UNITY; every other one
# must keep its file-local names (anonymous namespace, static) distinct from those of the other
# sources of its test program. YTK_UNITY_BATCH 0 puts all portable and all Windows-only sources
# of a program in one batch each, which checks exactly that.
set(YTK_UNITY_BATCH 8 CACHE STRING "Test sources per unity batch (0: all of a program, 1: no unity build)")

# ytk_unity_batches(OUT_VAR NAME PROLOGUE SIZE <sources...>): writes the batch files NAME_0.cpp,
# ... of up to SIZE sources (0: all) each starting with PROLOGUE, and returns their paths (a single
# source is returned as it is).
function(ytk_unity_batches out name prologue size)
  set(srcs ${ARGN})
  list(LENGTH srcs count)
  if(count LESS 2)
    set(${out} ${srcs} PARENT_SCOPE)  # one source compiles as itself
    return()
  endif()
  if(size LESS 1)
    set(size ${count})
  endif()
  set(udir ${CMAKE_CURRENT_BINARY_DIR}/unity)
  set(result "")
  set(included 0)
  math(EXPR last "${count} - 1")
  foreach(first RANGE 0 ${last} ${size})
    set(body "// Generated by ytk_unity_batches (cmake/ytk.cmake): one unity batch.\n${prologue}")
    math(EXPR stop "${first} + ${size} - 1")
    if(stop GREATER last)
      set(stop ${last})
    endif()
    foreach(i RANGE ${first} ${stop})
      list(GET srcs ${i} src)
      file(RELATIVE_PATH rel ${udir} ${src})
      string(APPEND body "#include \"${rel}\"\n")
      math(EXPR included "${included} + 1")
    endforeach()
    math(EXPR batch "${first} / ${size}")
    set(ufile ${udir}/${name}_${batch}.cpp)
    # Rewritten only when its text changes, so a new configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${ufile} CONTENT "${body}" @ONLY)
    list(APPEND result ${ufile})
  endforeach()
  # A source left out of every batch would silently take its tests with it.
  if(NOT included EQUAL count)
    message(FATAL_ERROR "ytk_unity_batches: ${included} of ${count} sources of ${name} in batches")
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# ytk_unity_sources(OUT_VAR TARGET PORTABLE <sources...> WINDOWS <sources...>): the sources to
# compile for TARGET.
function(ytk_unity_sources out target)
  cmake_parse_arguments(A "" "" "PORTABLE;WINDOWS" ${ARGN})
  set(all ${A_PORTABLE} ${A_WINDOWS})
  list(LENGTH all count)
  if(YTK_UNITY_BATCH EQUAL 1 OR count LESS 2)
    set(${out} ${all} PARENT_SCOPE)
    return()
  endif()
  ytk_unity_batches(portable ${target} "" ${YTK_UNITY_BATCH} ${A_PORTABLE})
  ytk_unity_batches(windows ${target}_win "#include <windows.h>\n" ${YTK_UNITY_BATCH} ${A_WINDOWS})
  set(result ${portable} ${windows})
  # The sources stay in the target, not compiled but shown by IDEs, unless one compiles as itself.
  set(wrapped ${all})
  list(REMOVE_ITEM wrapped ${result})
  if(wrapped)
    set_source_files_properties(${wrapped} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
  ytk_unity_prune(${target} ${result})
  set(${out} ${result} ${wrapped} PARENT_SCOPE)
endfunction()

# ytk_unity_prune(NAME <batches...>): removes the batch files of NAME left over from a larger set
# of sources.
function(ytk_unity_prune name)
  file(GLOB old ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_*.cpp)
  foreach(f ${old})
    if(NOT f IN_LIST ARGN)
      file(REMOVE ${f})
    endif()
  endforeach()
endfunction()

# ytk_tests(NAME DIR WIN_ONLY <files...> NO_UNITY <files...> DEPS <libs...> SHARDS <n>
#           WINE_SHARDS <n> WINE_LOCK <files...>|ALL WINE_SESSION <n>)
#   One test program per subsystem; under Wine each start costs about a second. SHARDS (native
#   tree) and WINE_SHARDS (Windows tree) run the program as n ctest tests, each a GoogleTest shard
#   (every n-th test), so that a program that would take more than a minute spreads over the
#   cores; together they run every test once.
#   WINE_LOCK names the sources whose tests show windows, follow the keyboard focus or use the
#   clipboard, all of which belong to the whole Wine session: under Wine their test suites run as
#   one more test, NAME_session, that takes turns with the other programs' under the session lock,
#   and the rest of the program runs beside everything else. ALL puts the whole program under it.
#   WINE_SESSION 2 puts them in the second Wine session of tools/test (ytk_wine_session), whose
#   lock they share with nobody else's: the two sessions' window tests run side by side.
function(ytk_tests name dir)
  cmake_parse_arguments(A "" "SHARDS;WINE_SHARDS;WINE_SESSION" "WIN_ONLY;NO_UNITY;DEPS;WINE_LOCK" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(srcs ${all})
  foreach(f ${A_WIN_ONLY})
    if(NOT YTK_WIN)
      list(REMOVE_ITEM srcs ${dir}/${f})
    endif()
  endforeach()
  if(NOT srcs)
    return()
  endif()
  set(portable ${srcs})
  set(windows "")
  foreach(f ${A_WIN_ONLY})
    if(${dir}/${f} IN_LIST portable)
      list(REMOVE_ITEM portable ${dir}/${f})
      list(APPEND windows ${dir}/${f})
    endif()
  endforeach()
  set(alone "")
  foreach(f ${A_NO_UNITY})
    if(${dir}/${f} IN_LIST srcs)
      list(REMOVE_ITEM portable ${dir}/${f})
      list(REMOVE_ITEM windows ${dir}/${f})
      list(APPEND alone ${dir}/${f})
    endif()
  endforeach()
  ytk_unity_sources(batches ${name} PORTABLE ${portable} WINDOWS ${windows})
  add_executable(${name} ${batches} ${alone})
  target_link_libraries(${name} PRIVATE ytk_test_main ${A_DEPS})
  ytk_test_compile_options(${name})
  ytk_test_linker(${name})
  target_precompile_headers(${name} REUSE_FROM ytk_test_main)
  # Fixture folder as the test program sees it: Wine maps the Linux root to Z:.
  if(YTK_WIN)
    string(REPLACE "/" "\\\\" data_dir "Z:${dir}/data")
  else()
    set(data_dir "${dir}/data")
  endif()
  target_compile_definitions(${name} PRIVATE "YTK_TEST_DATA=\"${data_dir}\"")
  set(free_env "")
  if(YTK_WIN)
    set(shards ${A_WINE_SHARDS})
    set(run ${PROJECT_SOURCE_DIR}/tools/wine-run $<TARGET_FILE:${name}>)
    if(A_WINE_LOCK STREQUAL "ALL")
      add_test(NAME ${name} COMMAND ${run})
      ytk_wine_session(${name} "${A_WINE_SESSION}")
      return()
    elseif(A_WINE_LOCK)
      ytk_test_suites(locked ${dir} ${A_WINE_LOCK})
      add_test(NAME ${name}_session COMMAND ${run})
      ytk_wine_session(${name}_session "${A_WINE_SESSION}" "GTEST_FILTER=${locked}")
      set(free_env "GTEST_FILTER=-${locked}")
    endif()
  else()
    set(shards ${A_SHARDS})
    set(run ${name})
  endif()
  if(shards GREATER 1)
    math(EXPR last "${shards} - 1")
    foreach(i RANGE ${last})
      math(EXPR shown "${i} + 1")
      set(test ${name}_${shown}of${shards})
      add_test(NAME ${test} COMMAND ${run})
      # The shards of the longest programs start before the short programs.
      set_tests_properties(${test} PROPERTIES TIMEOUT 900 COST 50
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i};${free_env}")
      if(NOT free_env)
        set_tests_properties(${test} PROPERTIES
          ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
      endif()
    endforeach()
    return()
  endif()
  add_test(NAME ${name} COMMAND ${run})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
  if(free_env)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${free_env}")
  endif()
endfunction()

# ytk_wine_session(TEST SESSION [ENV...]): TEST shows windows in Wine session SESSION (1 when
# empty) and takes turns with the other window tests of that session: ctest's lock of the
# session, and the slot that tools/wine-run picks the session's display and prefix by.
function(ytk_wine_session test session)
  if(NOT session)
    set(session 1)
  endif()
  if(session EQUAL 1)
    set(lock clipboard)
  else()
    set(lock clipboard_${session})
  endif()
  set(env "YTK_WINE_SLOT=${session}" ${ARGN})
  # A session's window tests run one after another, the longest run of the Wine tests: ctest
  # starts them first (COST orders a run without timings of an earlier one, as on a fresh clone).
  math(EXPR cost "100 * ${session}")
  set_tests_properties(${test} PROPERTIES TIMEOUT 900 RESOURCE_LOCK ${lock} ENVIRONMENT "${env}" COST ${cost})
endfunction()

# ytk_test_suites(OUT_VAR DIR <files...>): a GoogleTest filter that selects every test suite the
# sources define (a parameterized suite under any instantiation). The sources are read again
# whenever one changes, so that a new suite is selected too.
function(ytk_test_suites out dir)
  set(patterns "")
  foreach(f ${ARGN})
    if(NOT EXISTS ${dir}/${f})
      message(FATAL_ERROR "ytk_test_suites: no ${dir}/${f}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/${f})
    file(STRINGS ${dir}/${f} lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)[ \t]*\\(")
    foreach(line ${lines})
      if(line MATCHES "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)[ \t]*\\([ \t]*([A-Za-z0-9_]+)")
        if(CMAKE_MATCH_1 STREQUAL "TEST_P")
          list(APPEND patterns "*${CMAKE_MATCH_2}.*")
        elseif(CMAKE_MATCH_1 STREQUAL "TYPED_TEST")
          list(APPEND patterns "${CMAKE_MATCH_2}/*")
        else()
          list(APPEND patterns "${CMAKE_MATCH_2}.*")
        endif()
      endif()
    endforeach()
  endforeach()
  if(NOT patterns)
    message(FATAL_ERROR "ytk_test_suites: no test suite in ${ARGN}")
  endif()
  list(REMOVE_DUPLICATES patterns)
  list(JOIN patterns ":" filter)
  set(${out} ${filter} PARENT_SCOPE)
endfunction()

# ytk_test_compile_options(TARGET): what test code compiles with beyond the tree's flags. Test code
# builds at -O0 in both trees: GCC compiles the large test bodies that GoogleTest's macros make in
# less than half the time, and the code under test keeps the tree's flags. In the sanitizer tree
# ASan and UBSan check it as fully as at -O1 (no access is optimized away). In the Windows tree it
# carries line tables only (-g1): enough for a backtrace, far less for mingw to write and link. The
# warnings that need the optimizer come from the product code, which both trees build optimized.
#   The test code uses the precompiled GoogleTest header (ytk_pch_launcher).
function(ytk_test_compile_options target)
  if(YTK_WIN)
    target_compile_options(${target} PRIVATE -O0 -g1)
  elseif(NOT YTK_FUZZ)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  ytk_pch_launcher(${target})
endfunction()

# ytk_test_linker(TARGET): a Windows program that is never shipped (a test or benchmark) links with
# lld when YTK_WIN_LINKER says so. mingw-w64's driver ignores -fuse-ld: cmake/mingw-lld runs lld
# in place of GNU ld. lld reserves 1 MiB of stack where GNU ld reserves 2, which the script
# interpreter's depth limit and its tests are made for: the programs keep GNU ld's.
function(ytk_test_linker target)
  if(YTK_WIN AND YTK_WIN_LINKER STREQUAL "lld")
    target_link_options(${target} PRIVATE "SHELL:-wrapper ${PROJECT_SOURCE_DIR}/cmake/mingw-lld,${YTK_LLD}"
      -Wl,--stack,0x200000)
    # lld places the import sections in .rdata, where the delay-load helper cannot write the
    # address it binds: these programs import the DLLs of ytk_delay_import plainly.
    set_property(TARGET ${target} PROPERTY YTK_PLAIN_IMPORTS ON)
  endif()
endfunction()

# ytk_delay_import(VAR DLL)
#   Sets VAR to a delay-import library for the system DLL whose import library is libDLL.a, made
#   once at configure time with dlltool from that library's own export list. A program linked
#   with it loads the DLL at its first call through the delay-load helper (LoadLibrary by the
#   DLL's name), after main has limited the search to the system folder: Windows loads a static
#   import before the program's first line, from the program's folder first unless it is a Known
#   DLL, so a copy planted there would run first.
function(ytk_delay_import var dll)
  find_library(implib_${dll} NAMES lib${dll}.a NO_CACHE REQUIRED)
  set(out ${CMAKE_BINARY_DIR}/delayimp)
  set(lib ${out}/lib${dll}_delay.a)
  if(NOT EXISTS ${lib} OR ${implib_${dll}} IS_NEWER_THAN ${lib})
    file(MAKE_DIRECTORY ${out})
    execute_process(COMMAND ${CMAKE_DLLTOOL} --identify ${implib_${dll}} OUTPUT_VARIABLE name
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    string(REGEX REPLACE "[\r\n].*" "" name "${name}")
    execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${implib_${dll}} OUTPUT_VARIABLE symbols
                    RESULT_VARIABLE rc2)
    if(NOT rc EQUAL 0 OR NOT rc2 EQUAL 0 OR name STREQUAL "")
      message(FATAL_ERROR "ytk_delay_import: cannot read ${implib_${dll}}")
    endif()
    string(REGEX MATCHALL "__imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
    list(REMOVE_DUPLICATES imports)
    set(def "LIBRARY ${name}\nEXPORTS\n")
    foreach(i ${imports})
      string(SUBSTRING "${i}" 6 -1 f)
      string(APPEND def "${f}\n")
    endforeach()
    file(WRITE ${out}/${dll}.def "${def}")
    execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def ${out}/${dll}.def --dllname ${name}
                    --output-delaylib ${lib} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "ytk_delay_import: dlltool failed for ${dll}")
    endif()
  endif()
  # Read on the program being linked (ytk_test_linker's programs take the plain library).
  set(${var} "$<IF:$<BOOL:$<TARGET_PROPERTY:YTK_PLAIN_IMPORTS>>,${dll},${lib}>" PARENT_SCOPE)
endfunction()
