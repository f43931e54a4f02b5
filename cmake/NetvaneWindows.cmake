# Windows resources of an executable: version information, the manifest
# and, for the window, the icon Explorer and the taskbar show (the first
# icon resource in the file).
function(netvane_windows_resources target description)
    set(NETVANE_RC_NAME ${target})
    set(NETVANE_RC_DESCRIPTION ${description})
    set(NETVANE_RC_DIR ${CMAKE_SOURCE_DIR}/resources/windows)
    if(ARGC GREATER 2)
        set(NETVANE_RC_ICON_LINE "IDI_ICON1 ICON \"${ARGV2}\"")
    else()
        set(NETVANE_RC_ICON_LINE "")
    endif()
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
    configure_file(${NETVANE_RC_DIR}/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS
        ${NETVANE_RC_DIR}/netvane.manifest ${ARGN})
endfunction()
