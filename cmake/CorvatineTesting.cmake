# One helper for every test so the test environment is set in one place:
# widgets render offscreen, and nothing the user has configured leaks in.
function(corvatine_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    CORVATINE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;${ARG_ENVIRONMENT}")
endfunction()

# Tests of the plain C++ core (unicode/, sensors/, settings/): doctest only, no Qt, so the
# same sources build for Windows as well.
if(CMAKE_CROSSCOMPILING)
  # doctest is a single header. Its package points at the host's whole include directory,
  # whose C library headers would shadow the target's, so the header is copied alone.
  find_path(CORVATINE_DOCTEST_DIR doctest/doctest.h NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(COPY ${CORVATINE_DOCTEST_DIR}/doctest DESTINATION ${PROJECT_BINARY_DIR}/doctest-include)
  add_library(doctest::doctest INTERFACE IMPORTED)
  target_include_directories(doctest::doctest SYSTEM INTERFACE
    ${PROJECT_BINARY_DIR}/doctest-include)
else()
  find_package(doctest REQUIRED)
endif()
if(NOT TARGET corvatine_doctest_main)
  add_library(corvatine_doctest_main STATIC ${PROJECT_SOURCE_DIR}/tests/DoctestMain.cpp)
  target_link_libraries(corvatine_doctest_main PUBLIC doctest::doctest)
endif()

function(corvatine_add_core_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE corvatine_doctest_main ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    CORVATINE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "LC_ALL=C.UTF-8;LANG=C.UTF-8;${ARG_ENVIRONMENT}")
endfunction()
