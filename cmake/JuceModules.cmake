# Debian's JUCE ships its modules as interface libraries that carry their
# sources; linking them into several executables would compile them again for
# each. They are compiled once here into one static library that every target
# links.
#
# The framework's MP3 decoder is left out (it reads past its arrays on crafted
# files): MP3 is decoded by libmpg123 through Source/dsp/Mp3AudioFormat.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOVRANA_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)

if(NOT TARGET juce_modules)
  add_library(juce_modules STATIC)
  target_link_libraries(juce_modules
    PRIVATE juce::juce_audio_utils juce::juce_gui_extra juce::juce_dsp juce::juce_audio_processors
    PUBLIC  juce::juce_recommended_config_flags juce::pkgconfig_JUCE_CURL_LINUX_DEPS
            juce::pkgconfig_JUCE_BROWSER_LINUX_DEPS juce::pkgconfig_JUCE_IMG_LINUX_DEPS
            PkgConfig::TOVRANA_CODECS)
  target_compile_definitions(juce_modules
    PUBLIC JUCE_WEB_BROWSER=1 JUCE_USE_CURL=1 JUCE_JACK=1 JUCE_ALSA=1 JUCE_USE_MP3AUDIOFORMAT=0
           JUCE_STANDALONE_APPLICATION=1 JUCE_MODAL_LOOPS_PERMITTED=1
           JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_USE_DARK_SPLASH_SCREEN=0
           JUCE_APPLICATION_NAME_STRING="Tovrana 2" JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}"
    INTERFACE $<TARGET_PROPERTY:juce_modules,COMPILE_DEFINITIONS>)
  target_include_directories(juce_modules INTERFACE $<TARGET_PROPERTY:juce_modules,INCLUDE_DIRECTORIES>)
endif()
