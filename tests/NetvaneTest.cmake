# netvane_add_qtest(<name> <sources>...): a QtTest executable that links the
# window's library and runs under the offscreen platform.
function(netvane_add_qtest name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE netvane_ui Qt5::Test netvane_warnings)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data-home"
        TIMEOUT 120)
endfunction()
