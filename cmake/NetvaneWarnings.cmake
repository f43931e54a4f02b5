# Warnings for our own code only; third-party headers come in as system headers.
add_library(netvane_warnings INTERFACE)
if(MSVC)
    target_compile_options(netvane_warnings INTERFACE /W4)
else()
    target_compile_options(netvane_warnings INTERFACE -Wall -Wextra)
endif()
