# Stand-ins for the microtuning library: a full one (libMTS.so) and two that
# lack some entry points. The tests point MTS_ESP_LIBRARY at them.
set(MTS_STAND_IN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/MtsEspStandIn.cpp)
add_library(mts_stand_in SHARED ${MTS_STAND_IN_SOURCE})
set_target_properties(mts_stand_in PROPERTIES OUTPUT_NAME MTS)
add_library(mts_stand_in_without_channels SHARED ${MTS_STAND_IN_SOURCE})
target_compile_definitions(mts_stand_in_without_channels PRIVATE MTS_STAND_IN_WITHOUT_CHANNELS)
add_library(mts_stand_in_without_table SHARED ${MTS_STAND_IN_SOURCE})
target_compile_definitions(mts_stand_in_without_table PRIVATE MTS_STAND_IN_WITHOUT_TABLE)

foreach(standIn mts_stand_in mts_stand_in_without_channels mts_stand_in_without_table)
  target_include_directories(${standIn} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${standIn} PROPERTIES NO_SONAME ON)
endforeach()

if(TARGET processor_tests)
  add_dependencies(processor_tests mts_stand_in mts_stand_in_without_channels mts_stand_in_without_table)
  target_compile_definitions(processor_tests PRIVATE
      MTS_STAND_IN_LIBRARY="$<TARGET_FILE:mts_stand_in>"
      MTS_STAND_IN_WITHOUT_CHANNELS_LIBRARY="$<TARGET_FILE:mts_stand_in_without_channels>"
      MTS_STAND_IN_WITHOUT_TABLE_LIBRARY="$<TARGET_FILE:mts_stand_in_without_table>")
endif()
