# The VST3 plug-in. JUCE compiles its modules a second time here, with the plug-in's own
# definitions for the VST3 wrapper; all of the system's code comes from `plinkton_core`.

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
