# QUILLARO_SANITIZE builds every target of the tree under the named sanitizers, in a build
# folder of its own: "address,undefined" for the sanitized suite (scripts/test.sh --sanitize),
# "thread" for scripts/tsan.sh. Qt and the system libraries stay as they are.
set(QUILLARO_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined or thread)")
if(QUILLARO_SANITIZE)
  # Every report stops the program, so no report can scroll past unnoticed. -O1 (after the build
  # type's -O2) builds the tree in three quarters of the time, and the suite runs as fast.
  add_compile_options(-fsanitize=${QUILLARO_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all -O1)
  add_link_options(-fsanitize=${QUILLARO_SANITIZE})
endif()

# The sanitizers' settings of one test. Leaks are looked for only where the tests exercise the
# project's own memory handling with little of Qt's GUI around it (QUILLARO_TEST_LEAKS set in
# that folder's CMakeLists.txt); elsewhere Qt's own caches and plug-ins would drown them.
# tests/isolate.sh adds the folder that catches every report, of the test and of the programs
# it starts, and fails the test on any of them.
function(quillaro_sanitizer_environment test)
  if(NOT QUILLARO_SANITIZE)
    return()
  endif()
  if(QUILLARO_TEST_LEAKS)
    set(leaks 1)
  else()
    set(leaks 0)
  endif()
  set(supp "${CMAKE_SOURCE_DIR}/tests/sanitizers")
  if(QUILLARO_SANITIZE MATCHES "thread")
    # Every race of a run is shown, not only the first. A test's child processes (QProcess) start
    # threads before they replace themselves with the program.
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "TSAN_OPTIONS=suppressions=${supp}/tsan.supp:halt_on_error=0:second_deadlock_stack=1:die_after_fork=0:ignore_noninstrumented_modules=1")
  else()
    # GCC's UndefinedBehaviorSanitizer beside AddressSanitizer writes its report to standard
    # error only, which an unattended run sends to /dev/null: it aborts instead, and
    # AddressSanitizer writes the abort's stack, with the check and the line, to the log file.
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=${leaks}:handle_abort=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
      "LSAN_OPTIONS=suppressions=${supp}/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1"
      # The sanitizer's report has the stack; QtTest's debugger dump of every thread after it
      # would only bury it.
      "QTEST_DISABLE_STACK_DUMP=1")
  endif()
endfunction()
