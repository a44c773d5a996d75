# Helpers shared by every folder's CMakeLists.txt.

find_package(GTest REQUIRED)
include(GoogleTest)

# tg_library(<name> SOURCES ... [LIBS ...])
# One static library per folder; the project root is on its include path so that
# headers are included as "platform/win/win.h", "foundation/settings.h", ...
function(tg_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  tg_present_libs(libs ${ARG_LIBS})
  target_link_libraries(${name} PUBLIC ${libs} Threads::Threads)
endfunction()

# Drops the project's own folder libraries whose folder is not in the tree yet, so that
# a folder may name what it will build on before that exists.
function(tg_present_libs out)
  set(result)
  foreach(lib IN LISTS ARGN)
    set(folder "")
    if(lib MATCHES "^(platform|engine|ui)_(.+)$")
      set(folder "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
    elseif(lib MATCHES "^(foundation|app|app_wizard|resources)$")
      string(REPLACE "_" "/" folder "${lib}")
    endif()
    if(NOT folder IN_LIST TG_FOLDERS OR EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      list(APPEND result ${lib})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# tg_test(<name> SOURCES ... [LIBS ...] [GUI])
# A GoogleTest program registered with CTest. GUI tests need a display (xvfb-run) and
# are labelled so that the sanitizer run can leave them out.
function(tg_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  tg_present_libs(libs ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TG_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    TG_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(environment)
  if(ARG_GUI)
    set(labels gui)
    # A test whose main takes the X display when there is one gets a display of its own:
    # side by side on one display they would take the active window and the keyboard
    # focus from each other. The others draw on the offscreen platform, where a display
    # would only cost its start; they run without one, whatever display the caller has.
    set(on_display FALSE)
    foreach(source IN LISTS ARG_SOURCES)
      get_filename_component(source ${source} ABSOLUTE)
      file(READ ${source} text)
      if(text MATCHES "getenv\\(\"DISPLAY\"\\)")
        set(on_display TRUE)
      endif()
    endforeach()
    if(on_display)
      set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/with-display.sh")
    else()
      set(environment ENVIRONMENT_MODIFICATION "DISPLAY=unset:")
    endif()
  else()
    set(labels unit)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}" TIMEOUT 900 ${environment})
endfunction()

# tg_folder_library(<name> [LIBS ...])
# The library of a folder that several people add to: every .cpp of the folder.
function(tg_folder_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    tg_library(${name} SOURCES ${sources} LIBS ${ARG_LIBS})
  else()
    # Headers only, so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    tg_present_libs(libs ${ARG_LIBS})
    target_link_libraries(${name} INTERFACE ${libs} Threads::Threads)
  endif()
endfunction()

# tg_folder_tests(<prefix> [LIBS ...])
# One test program per *_test.cpp of the folder, so that one broken file does not hold
# the others back. Files named *_gui_test.cpp need a display.
function(tg_folder_tests prefix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp)
  set(support)
  if(helpers)
    # Test helpers are compiled once for the folder, not once per test program.
    add_library(${prefix}_test_support STATIC ${helpers})
    target_include_directories(${prefix}_test_support PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    tg_present_libs(support_libs ${ARG_LIBS})
    target_link_libraries(${prefix}_test_support PUBLIC ${support_libs} GTest::gtest GTest::gmock Threads::Threads)
    target_compile_definitions(${prefix}_test_support PUBLIC
      TG_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
      TG_BINARY_DIR="${CMAKE_BINARY_DIR}")
    set(support ${prefix}_test_support)
  endif()
  set(unit_files)
  foreach(file IN LISTS tests)
    get_filename_component(stem ${file} NAME_WE)
    if(stem MATCHES "_gui_test$")
      if(TG_BUILD_GUI)
        tg_test(${prefix}_${stem} SOURCES ${file} LIBS ${support} ${ARG_LIBS} GUI)
      endif()
    elseif(TG_TEST_PROGRAM_PER_FILE)
      tg_test(${prefix}_${stem} SOURCES ${file} LIBS ${support} ${ARG_LIBS})
    else()
      list(APPEND unit_files ${file})
    endif()
  endforeach()
  if(unit_files)
    # One program for the folder's unit tests: far fewer links on a fresh machine.
    tg_test(${prefix}_tests SOURCES ${unit_files} LIBS ${support} ${ARG_LIBS})
  endif()
endfunction()

# tg_bench(<name> SOURCES ... [LIBS ...])
# A Google Benchmark program, built into build/bench/.
function(tg_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/bench/bench_process.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/bench)
  tg_present_libs(libs ${ARG_LIBS} foundation)
  target_link_libraries(${name} PRIVATE ${libs} benchmark::benchmark Threads::Threads)
endfunction()

# tg_fuzz(<name> SOURCES ... [LIBS ...])
# A libFuzzer target (clang only); scripts/test.sh runs each one briefly.
function(tg_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  tg_present_libs(libs ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE ${libs} Threads::Threads)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
