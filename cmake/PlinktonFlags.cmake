# Compiler settings shared by every target of the project.
#
# Generated loops, worlds and sample data are frozen by their hashes, so floating-point results
# must agree between machines: no contraction into fused multiply-adds and never fast-math.

add_library(plinkton_fp_flags INTERFACE)
target_compile_options(plinkton_fp_flags INTERFACE -ffp-contract=off -fno-fast-math)

add_library(plinkton_warning_flags INTERFACE)
target_compile_options(plinkton_warning_flags INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers
    # GCC 12 reports false overlaps inside std::string's inlined copies.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)

if(PLINKTON_SANITIZE)
    message(STATUS "PLINKTON: building with -fsanitize=${PLINKTON_SANITIZE}")
    add_compile_options(-fsanitize=${PLINKTON_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${PLINKTON_SANITIZE})
    if(PLINKTON_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()
