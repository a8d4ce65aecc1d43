# vla_area_library(<area> DEPENDS <libs...>)
# One static library per source folder, made of every .cpp/.h in it.
# Globbing keeps parallel work on one area from fighting over source lists.
function(vla_area_library area)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  if(_src)
    file(GLOB _src CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_library(vla_${area} STATIC ${_src})
    target_include_directories(vla_${area} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(vla_${area} PUBLIC ${ARG_DEPENDS})
  else()
    # An area whose first source has not been written yet still links.
    add_library(vla_${area} INTERFACE)
    target_include_directories(vla_${area} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(vla_${area} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# vla_area_tests(<area> DEPENDS <libs...> [ALONE <filter>])
# One test program per test folder, made of every .cpp in it, with the
# shared test main (offscreen QApplication, temporary XDG folders).
# Each GoogleTest case becomes its own ctest entry, discovered at test time.
# The cases ALONE names (a GoogleTest filter) load the whole machine on
# purpose: ctest runs each with no other test beside it.
function(vla_area_tests area)
  cmake_parse_arguments(ARG "" "ALONE" "DEPENDS" ${ARGN})
  file(GLOB _cpp CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT _cpp)
    return()
  endif()
  file(GLOB _src CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_executable(test_${area} ${_src})
  target_link_libraries(test_${area} PRIVATE vla_testsupport ${ARG_DEPENDS})
  target_include_directories(test_${area} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  if(ARG_ALONE)
    _vla_discover_tests(test_${area} "-${ARG_ALONE}")
    _vla_discover_tests(test_${area} "${ARG_ALONE}" RUN_SERIAL TRUE)
  else()
    _vla_discover_tests(test_${area} "")
  endif()
endfunction()

# The cases of test program <target> that <filter> selects (all for an empty
# one) as ctest entries, with the further test properties given.
function(_vla_discover_tests target filter)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_FILTER "${filter}"
    # A skipped test shows as skipped in ctest's summary, not as passed.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
               ${ARGN})
endfunction()
