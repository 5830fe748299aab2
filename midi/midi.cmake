# velkaro_midi: the MIDI output and its device menu, the waits and the time
# line of playback, and the machine's outputs (built-in synthesizer, external
# ports; on Windows, WinMM's devices).
find_package(Threads REQUIRED)

add_library(velkaro_midi STATIC
  midi/DeviceMenu.cpp
  midi/EchoGuard.cpp
  midi/MidiOutput.cpp
  midi/Metronome.cpp
  midi/TimeLine.cpp
  midi/Wait.cpp
  midi/ChannelMessage.cpp
  midi/PortCaptions.cpp
)
velkaro_folder_library(velkaro_midi midi core)
# Its headers include core/; its threads are its own.
target_link_libraries(velkaro_midi PUBLIC velkaro_core PRIVATE Threads::Threads)

if(WIN32)
  target_sources(velkaro_midi PRIVATE midi/PlatformMidi_win.cpp midi/PlatformMidiLoader_win.cpp)
  target_link_libraries(velkaro_midi PRIVATE winmm)
else()
  # The program loads the platform's MIDI from a module of its own (see
  # LoadPlatformMidi); its code also goes into that module, so it is built
  # position-independent.
  set_target_properties(velkaro_midi PROPERTIES POSITION_INDEPENDENT_CODE ON)
  include(GNUInstallDirs)
  file(RELATIVE_PATH _module_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/velkaro)
  target_sources(velkaro_midi PRIVATE midi/PlatformMidiLoader_linux.cpp)
  set_source_files_properties(midi/PlatformMidiLoader_linux.cpp PROPERTIES
    COMPILE_DEFINITIONS VELKARO_MIDI_MODULE_FROM_BIN="${_module_from_bin}")
  target_link_libraries(velkaro_midi PRIVATE ${CMAKE_DL_LIBS})

  # velkaro_midi_linux: the platform's MIDI (the built-in synthesizer and its
  # audio streams, RtMidi's ports and inputs, JACK), for the module and for
  # the tests and benchmarks, which link it directly.
  pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
  pkg_check_modules(LIBPIPEWIRE REQUIRED IMPORTED_TARGET libpipewire-0.3)
  pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
  pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
  add_library(velkaro_midi_linux STATIC
    midi/PlatformMidi_linux.cpp
    midi/FluidSynthEngine.cpp
    midi/FluidSynthOutput.cpp
    midi/JackProbe.cpp
    midi/RtMidiClients.cpp
    midi/RtMidiInputs.cpp
    midi/RtMidiOutputs.cpp
    midi/audio/FileRenderer.cpp
    midi/audio/FluidDriverOutput.cpp
    midi/audio/FluidLibrary.cpp
    midi/audio/PipeWireOutput.cpp
    midi/audio/PulseLibrary.cpp
    midi/audio/PulseOutput.cpp
    midi/audio/Retirer.cpp
  )
  velkaro_folder_library(velkaro_midi_linux midi core)
  set_target_properties(velkaro_midi_linux PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # FluidSynth's library and libpulse are loaded when they are first needed
  # (midi/audio/FluidLibrary.h, midi/audio/PulseLibrary.h): their headers
  # only.
  target_include_directories(velkaro_midi_linux PRIVATE ${FLUIDSYNTH_INCLUDE_DIRS} ${LIBPULSE_INCLUDE_DIRS})
  target_link_libraries(velkaro_midi_linux PUBLIC velkaro_midi PRIVATE
    PkgConfig::RTMIDI PkgConfig::LIBPIPEWIRE PkgConfig::JACK PkgConfig::ALSA ${CMAKE_DL_LIBS})

  # The module: velkaro-midi.so beside the program in the build tree, in
  # <libdir>/velkaro when installed. It exports velkaro_midi_module() alone.
  add_library(velkaro_midi_module MODULE midi/PlatformMidiModule.cpp)
  velkaro_folder_library(velkaro_midi_module midi core)
  target_link_libraries(velkaro_midi_module PRIVATE velkaro_midi_linux)
  target_link_options(velkaro_midi_module PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  set_target_properties(velkaro_midi_module PROPERTIES
    OUTPUT_NAME velkaro-midi PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
