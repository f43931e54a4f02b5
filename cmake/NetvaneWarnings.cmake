# Warnings for our own code only; third-party headers come in as system headers.
add_library(netvane_warnings INTERFACE)
if(MSVC)
    # Sources are UTF-8 (Chinese source texts).
    target_compile_options(netvane_warnings INTERFACE /W4 /utf-8)
else()
    target_compile_options(netvane_warnings INTERFACE -Wall -Wextra)
endif()
