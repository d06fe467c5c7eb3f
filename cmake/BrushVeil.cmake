# Shared helpers for the project's targets.

# bv_library(NAME <target> [STATIC] DIR <folder> GLOB <patterns...> LIBS <libs...>)
# Collects the sources of one folder by pattern so that adding a file needs no CMake edit.
function(bv_library)
  cmake_parse_arguments(A "" "NAME" "GLOB;EXCLUDE;LIBS" ${ARGN})
  set(files)
  foreach(pattern IN LISTS A_GLOB)
    file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${pattern}")
    list(APPEND files ${found})
  endforeach()
  foreach(pattern IN LISTS A_EXCLUDE)
    file(GLOB dropped CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${pattern}")
    if(dropped)
      list(REMOVE_ITEM files ${dropped})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  if(NOT files)
    # A folder whose first file has not been written yet still configures.
    set(empty "${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}_empty.cpp")
    file(WRITE "${empty}" "// no sources yet\n")
    set(files "${empty}")
  endif()
  add_library(${A_NAME} STATIC ${files})
  bv_expose_headers(${A_NAME} ${files})
  target_link_libraries(${A_NAME} PUBLIC ${A_LIBS})
  bv_warnings(${A_NAME})
  set_target_properties(${A_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# A library exposes its own headers only: each is linked into a folder of the target's own,
# under its source folder's name ("effects/DiscBlur.h"), and that folder is the target's one
# public include path. A header of a library that a target does not link is not found, so an
# include against the layering fails to compile.
function(bv_expose_headers target)
  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  file(REMOVE_RECURSE "${root}")
  foreach(f IN LISTS ARGN)
    if(f MATCHES "\\.h$")
      file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/src" "${f}")
      get_filename_component(dir "${root}/${rel}" DIRECTORY)
      file(MAKE_DIRECTORY "${dir}")
      file(CREATE_LINK "${f}" "${root}/${rel}" SYMBOLIC)
    endif()
  endforeach()
  file(MAKE_DIRECTORY "${root}")
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

# The warnings every target is built with; CI turns them into errors.
function(bv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  # The sanitizer build too: its instrumentation lets GCC's flow analysis see more, and what it
  # sees is answered in the code rather than left to scroll by.
  if(DEFINED ENV{CI} OR BRUSHVEIL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Sanitizer builds run the tests with leak detection on. Mesa unloads its GL driver when the
# display closes, which would leave the driver's own allocations unnamed in the report; keeping
# it loaded lets the suppression list name it.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[a-z,]*address")
  find_file(BV_MESA_DRIVER swrast_dri.so PATHS /usr/lib/x86_64-linux-gnu/dri /usr/lib64/dri /usr/lib/dri
    NO_DEFAULT_PATH)
  set(BV_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:detect_stack_use_after_return=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  if(BV_MESA_DRIVER)
    list(APPEND BV_SANITIZER_ENV "LD_PRELOAD=${BV_MESA_DRIVER}")
  endif()
endif()

# Every tst_*.cpp under a tests folder becomes one Qt Test executable and one CTest test.
# bv_tests(LIBS <libs...>). Files named tst_gui_*.cpp need the X server that `make test`
# provides (real windows, OpenGL); the others run on the offscreen platform.
function(bv_tests)
  cmake_parse_arguments(A "" "" "LIBS;EXTRA;INCLUDES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
  file(GLOB extra CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/support/*.h")
  get_filename_component(area "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  foreach(src IN LISTS tests)
    get_filename_component(name "${src}" NAME_WE)
    set(target "${area}_${name}")
    add_executable(${target} ${src} ${extra} ${A_EXTRA})
    target_link_libraries(${target} PRIVATE Qt6::Test ${A_LIBS})
    target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests/common" ${A_INCLUDES})
    bv_warnings(${target})
    target_compile_definitions(${target} PRIVATE
      BV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
      BV_TEST_TMP_DIR="${CMAKE_CURRENT_BINARY_DIR}")
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    add_dependencies(${target} bv_resources)
    add_test(NAME ${target} COMMAND ${target})
    set(env "BRUSHVEIL_RESOURCES=${BRUSHVEIL_RESOURCE_DIR}" ${BV_SANITIZER_ENV})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600 LABELS "${area}")
    if(name MATCHES "^tst_gui_")
      # Window tests share one X server, its pointer and its stacking: one at a time.
      set_tests_properties(${target} PROPERTIES RESOURCE_LOCK x_display)
    else()
      set_tests_properties(${target} PROPERTIES ENVIRONMENT "${env};QT_QPA_PLATFORM=offscreen")
    endif()
  endforeach()
endfunction()

# Every bench_*.cpp of a bench folder becomes one Google Benchmark executable.
function(bv_benchmarks)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB benches CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bench_*.cpp")
  foreach(src IN LISTS benches)
    get_filename_component(name "${src}" NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${A_LIBS})
    bv_warnings(${name})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    add_dependencies(${name} bv_resources)
  endforeach()
endfunction()
