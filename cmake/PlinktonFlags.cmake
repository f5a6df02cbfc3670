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

# JUCE's own code reports undefined behaviour and goes on, so that the few reports of JUCE's own
# faults listed in tests/ubsan-juce.supp can be let through. The tests run with halt_on_error, so
# any other report still ends the test at once; the system's own code always stops at its first.
function(plinkton_let_juce_reports_through target)
    if(PLINKTON_SANITIZE MATCHES "undefined")
        target_compile_options(${target} PRIVATE -fsanitize-recover=undefined)
    endif()
endfunction()
