# JUCE, built at most twice: once inside the plug-in target (its VST3 wrapper needs the plug-in's
# own definitions) and once as the static library `plinkton_juce` that tests, benchmarks and tools
# link. `plinkton_core` holds no JUCE object code; it only sees JUCE's headers through
# `plinkton_juce_config`, whose flags are the same in both builds.

# Every JUCE configuration flag that a JUCE header can see. Both JUCE builds and the core use it.
add_library(plinkton_juce_config INTERFACE)
target_compile_definitions(plinkton_juce_config INTERFACE
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_XRANDR=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    LINUX=1
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
target_include_directories(plinkton_juce_config SYSTEM INTERFACE "${JUCE_MODULES_DIR}")
foreach(module IN ITEMS juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
                        juce_gui_extra juce_audio_basics juce_audio_formats juce_audio_processors)
    target_compile_definitions(plinkton_juce_config INTERFACE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_link_libraries(plinkton_juce_config INTERFACE plinkton_fp_flags)

# The system libraries that Debian's JUCE uses in place of its bundled copies.
add_library(plinkton_juce_system_libs INTERFACE)
target_link_libraries(plinkton_juce_system_libs INTERFACE PNG::PNG JPEG::JPEG ZLIB::ZLIB)

set(PLINKTON_JUCE_MODULES
    juce::juce_gui_extra
    juce::juce_audio_formats
    juce::juce_audio_processors)

# The one JUCE build for everything that is not the plug-in. It can host VST3 plug-ins, which the
# bundle test needs; the core never uses hosting.
add_library(plinkton_juce STATIC)
target_link_libraries(plinkton_juce
    PRIVATE
        ${PLINKTON_JUCE_MODULES}
        juce::juce_recommended_config_flags
    PUBLIC
        plinkton_juce_config
        plinkton_juce_system_libs)
target_compile_definitions(plinkton_juce
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_VST=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_STANDALONE_APPLICATION=1
    INTERFACE
        $<TARGET_PROPERTY:plinkton_juce,COMPILE_DEFINITIONS>)
target_include_directories(plinkton_juce
    INTERFACE $<TARGET_PROPERTY:plinkton_juce,INCLUDE_DIRECTORIES>)

plinkton_let_juce_reports_through(plinkton_juce)
