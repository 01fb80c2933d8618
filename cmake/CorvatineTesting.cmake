# The fonts the tests see: a folder of chosen font files and a fontconfig file that shows
# that folder alone, so what the machine has installed changes no match. "suite" is a plain
# desktop's DejaVu and Liberation faces; "dejavu" is DejaVu alone, the least a Debian system
# has, on which the screen and the controls must still fit.
if(CORVATINE_GUI AND NOT WIN32)
  set(CORVATINE_TEST_FONTS "suite" CACHE STRING "Fonts the tests see: suite or dejavu")
  set_property(CACHE CORVATINE_TEST_FONTS PROPERTY STRINGS suite dejavu)
  set(corvatine_dejavu_fonts
    DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSansMono.ttf DejaVuSansMono-Bold.ttf
    DejaVuSerif.ttf DejaVuSerif-Bold.ttf)
  set(corvatine_suite_fonts ${corvatine_dejavu_fonts}
    LiberationMono-Regular.ttf LiberationMono-Bold.ttf
    LiberationSans-Regular.ttf LiberationSans-Bold.ttf)
  if(NOT DEFINED corvatine_${CORVATINE_TEST_FONTS}_fonts)
    message(FATAL_ERROR "CORVATINE_TEST_FONTS is suite or dejavu, not ${CORVATINE_TEST_FONTS}")
  endif()
  foreach(set IN ITEMS suite dejavu)
    set(CORVATINE_FONT_SET_DIR ${PROJECT_BINARY_DIR}/test-fonts/${set})
    set(CORVATINE_FONT_SET_CACHE ${PROJECT_BINARY_DIR}/test-fonts/cache-${set})
    file(REMOVE_RECURSE ${CORVATINE_FONT_SET_DIR})
    file(MAKE_DIRECTORY ${CORVATINE_FONT_SET_DIR})
    foreach(font IN LISTS corvatine_${set}_fonts)
      unset(font_file)
      find_file(font_file ${font} PATHS /usr/share/fonts/truetype
        PATH_SUFFIXES dejavu liberation NO_DEFAULT_PATH NO_CACHE REQUIRED)
      file(CREATE_LINK ${font_file} ${CORVATINE_FONT_SET_DIR}/${font} SYMBOLIC)
    endforeach()
    set(CORVATINE_FONTCONFIG_FILE_${set} ${PROJECT_BINARY_DIR}/test-fonts/${set}.conf)
    configure_file(${PROJECT_SOURCE_DIR}/tests/fonts/fonts.conf.in
      ${CORVATINE_FONTCONFIG_FILE_${set}} @ONLY)
  endforeach()
  set(CORVATINE_FONTCONFIG_FILE ${CORVATINE_FONTCONFIG_FILE_${CORVATINE_TEST_FONTS}})

  # What every test process that draws text runs with.
  set(CORVATINE_GUI_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8;FONTCONFIG_FILE=${CORVATINE_FONTCONFIG_FILE}")
else()
  set(CORVATINE_GUI_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;LANG=C.UTF-8")
endif()

# One helper for every test so the test environment is set in one place:
# widgets render offscreen, text is drawn in the fonts above, and nothing the user has
# configured leaks in.
function(corvatine_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    CORVATINE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS window
    ENVIRONMENT "${CORVATINE_GUI_TEST_ENVIRONMENT};${ARG_ENVIRONMENT}")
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
  set(labels unit)
  if(CMAKE_CROSSCOMPILING)
    list(APPEND labels wine)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}"
    ENVIRONMENT "LC_ALL=C.UTF-8;LANG=C.UTF-8;${ARG_ENVIRONMENT}")
endfunction()

# Labels choose what a run takes: unit (the plain core and small commands, the quick loop),
# window (widgets, offscreen), e2e (the real program on a desktop), bench, and wine for
# what a cross build runs under Wine. The helpers above label their tests; a folder that
# adds tests of its own labels them with this, last: a benchmark by its name, else unit.
function(corvatine_label_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    if(NOT labels)
      if(test MATCHES "^bench_")
        set(labels bench)
      else()
        set(labels unit)
      endif()
      if(CMAKE_CROSSCOMPILING)
        list(APPEND labels wine)
      endif()
      set_tests_properties(${test} PROPERTIES LABELS "${labels}")
    endif()
  endforeach()
endfunction()
