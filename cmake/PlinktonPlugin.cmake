# The VST3 plug-in. JUCE compiles its modules a second time here, with the plug-in's own
# definitions for the VST3 wrapper; all of the system's code comes from `plinkton_core`.

# JUCE's VST3 wrapper with one change: juce-vst3-state-trailer.patch makes its state reader check
# the trailer it appends to every state before using it, so that no bytes a host hands back can
# crash the host (the patch's header says how). The patched copy lives in the build tree and takes
# the place of the wrapper's source; configuring stops when the patch no longer applies.
function(plinkton_patch_vst3_wrapper)
    find_program(PLINKTON_PATCH_PROGRAM patch REQUIRED)
    set(original "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
    set(patchFile "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/juce-vst3-state-trailer.patch")
    set(folder "${CMAKE_BINARY_DIR}/patched-juce")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${patchFile}")

    # Debian's file has CRLF line ends; the patch has LF.
    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${folder}/being-patched/juce_VST3_Wrapper.cpp" "${text}")
    execute_process(
        COMMAND "${PLINKTON_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch --reject-file=-
                --input "${patchFile}" "${folder}/being-patched/juce_VST3_Wrapper.cpp"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(NOT result EQUAL 0)
        message(FATAL_ERROR "The patch ${patchFile} no longer applies to ${original}; the plug-in must "
                            "not be built with the unpatched wrapper. Make the patch fit this JUCE.\n${output}")
    endif()

    # Copied only when it changed, so that a new configure does not rebuild the wrapper.
    configure_file("${folder}/being-patched/juce_VST3_Wrapper.cpp" "${folder}/juce_VST3_Wrapper.cpp" COPYONLY)
    file(CONFIGURE OUTPUT "${folder}/juce_audio_plugin_client_VST3.cpp"
         CONTENT "#include \"${folder}/juce_VST3_Wrapper.cpp\"\n" @ONLY)

    # The wrapper's own includes ("../utility/...") are found from its original folder.
    set_source_files_properties("${folder}/juce_audio_plugin_client_VST3.cpp" DIRECTORY "${CMAKE_SOURCE_DIR}"
        PROPERTIES COMPILE_OPTIONS "-iquote;${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3")

    set(replaced "${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND sources "${replaced}" at)

    if(at EQUAL -1)
        message(FATAL_ERROR "JUCE's VST3 plug-in client no longer builds ${replaced}; the patched wrapper cannot "
                            "take its place.")
    endif()

    list(REMOVE_AT sources ${at})
    list(APPEND sources "${folder}/juce_audio_plugin_client_VST3.cpp")
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

plinkton_patch_vst3_wrapper()

juce_add_plugin(PlinktonPlugin
    PRODUCT_NAME "PLINKTON"
    PLUGIN_NAME "Quorvane PLINKTON"
    COMPANY_NAME "Quorvane"
    BUNDLE_ID "com.quorvane.plinkton"
    VERSION "1.0.1"
    PLUGIN_MANUFACTURER_CODE Qvrn
    PLUGIN_CODE Pktn
    FORMATS VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Synth Sampler
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_link_libraries(PlinktonPlugin
    PRIVATE
        juce::juce_audio_plugin_client
        juce::juce_gui_extra
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_recommended_config_flags
        plinkton_juce_config
        plinkton_juce_system_libs)

# The core's objects (every room's) refer back into JUCE's objects of the plug-in's own build, so
# the two archives are searched as one group; a symbol still missing fails the link instead of the
# load. The rooms take no other JUCE build here.
set_target_properties(PlinktonPlugin_VST3 PROPERTIES PLINKTON_OWN_JUCE ON)
target_link_libraries(PlinktonPlugin_VST3 PRIVATE "$<LINK_GROUP:RESCAN,PlinktonPlugin,plinkton_core>")
target_link_options(PlinktonPlugin_VST3 PRIVATE "LINKER:--no-undefined")

plinkton_let_juce_reports_through(PlinktonPlugin)
plinkton_let_juce_reports_through(PlinktonPlugin_VST3)

# `PLINKTON` builds the bundle and places it at a fixed path, build/PLINKTON.vst3, from where the
# README installs it and the tests load it.
set(PLINKTON_VST3_BUNDLE "${CMAKE_BINARY_DIR}/PLINKTON.vst3" CACHE INTERNAL "The built PLINKTON.vst3 bundle")
set(PLINKTON_VST3_MODULE "${PLINKTON_VST3_BUNDLE}/Contents/x86_64-linux/PLINKTON.so")
add_custom_command(OUTPUT "${PLINKTON_VST3_MODULE}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${PLINKTON_VST3_BUNDLE}"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "$<TARGET_FILE_DIR:PlinktonPlugin_VST3>/../.." "${PLINKTON_VST3_BUNDLE}"
    DEPENDS PlinktonPlugin_VST3 "$<TARGET_FILE:PlinktonPlugin_VST3>"
    COMMENT "Placing PLINKTON.vst3"
    VERBATIM)
add_custom_target(PLINKTON ALL DEPENDS "${PLINKTON_VST3_MODULE}")
