# A shared library carrying its own foundation, copied and loaded by the
# resource and library-loading tests.
add_library(resources_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/ResourcesProbe.cpp)
target_link_libraries(resources_probe PRIVATE basictools)
set_target_properties(resources_probe PROPERTIES NO_SONAME ON)

if(TARGET basictools_tests)
  add_dependencies(basictools_tests resources_probe)
  target_compile_definitions(basictools_tests PRIVATE
      DUSTLINE_RESOURCES_PROBE="$<TARGET_FILE:resources_probe>")
endif()
