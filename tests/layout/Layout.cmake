# The include check that every build runs (cmake/CheckIncludes.cmake), on fixture trees: it
# names each bad include and each platform conditional outside platform/ by file and line, and
# passes a clean tree.
function(varelle_layout_test name check)
  add_test(NAME Layout.${name}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
      -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/layout-work -DCHECK=${check}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/layout/IncludeCheckTest.cmake)
endfunction()
varelle_layout_test(IncludeCheckNamesEveryBadInclude bad)
varelle_layout_test(IncludeCheckPassesACleanTree clean)
