# The two embedded resource sets. Each is an explicit, ordered list of files in `resources/`:
#   PlinktonAssets:      the phrase corpus, then the console's shell picture;
#   PlinktonWorldAssets: the twenty cartridge labels, then each world's manifest and atlas.
# A set holds the files of its list that exist; a set with none of them holds one placeholder,
# because a resource set cannot be empty.

set(PLINKTON_RESOURCE_DIR "${CMAKE_SOURCE_DIR}/resources")

set(PLINKTON_ASSET_NAMES PlinktonCorpus.xkzm PlinktonShell.png)

set(PLINKTON_WORLD_ASSET_NAMES)
foreach(world RANGE 1 20)
    string(REGEX REPLACE "^([0-9])$" "0\\1" nn "${world}")
    list(APPEND PLINKTON_WORLD_ASSET_NAMES "cart_${nn}.png")
endforeach()
foreach(world RANGE 1 20)
    string(REGEX REPLACE "^([0-9])$" "0\\1" nn "${world}")
    list(APPEND PLINKTON_WORLD_ASSET_NAMES "${nn}.json" "${nn}.png")
endforeach()

# Resource identifiers are derived from file names; with only these characters the identifiers
# that JUCE generates are exactly the ones the lookup derives.
function(plinkton_check_resource_name name)
    if(NOT name MATCHES "^[A-Za-z0-9_.]+$")
        message(FATAL_ERROR "Resource file name '${name}' may only use ASCII letters, digits, '_' and '.'")
    endif()
endfunction()

function(plinkton_add_resource_set target)
    set(files)
    foreach(name IN LISTS ARGN)
        plinkton_check_resource_name("${name}")
        if(EXISTS "${PLINKTON_RESOURCE_DIR}/${name}")
            list(APPEND files "${PLINKTON_RESOURCE_DIR}/${name}")
        endif()
    endforeach()
    if(NOT files)
        set(placeholder "${PLINKTON_RESOURCE_DIR}/placeholder/${target}_placeholder.txt")
        get_filename_component(placeholder_name "${placeholder}" NAME)
        plinkton_check_resource_name("${placeholder_name}")
        list(APPEND files "${placeholder}")
    endif()
    juce_add_binary_data(${target} NAMESPACE ${target} HEADER_NAME ${target}.h SOURCES ${files})
    # Regenerate the set when a listed file appears, goes or changes.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PLINKTON_RESOURCE_DIR}" ${files})
endfunction()

plinkton_add_resource_set(PlinktonAssets ${PLINKTON_ASSET_NAMES})
plinkton_add_resource_set(PlinktonWorldAssets ${PLINKTON_WORLD_ASSET_NAMES})
