# velkaro_midi: the MIDI output and its device menu, the waits and the time
# line of playback, and the machine's outputs (built-in synthesizer, external
# ports; on Windows, WinMM's devices).
find_package(Threads REQUIRED)

add_library(velkaro_midi STATIC
  midi/DeviceMenu.cpp
  midi/EchoGuard.cpp
  midi/MidiOutput.cpp
  midi/TimeLine.cpp
  midi/Wait.cpp
  midi/ChannelMessage.cpp
  midi/PortCaptions.cpp
)
velkaro_folder_library(velkaro_midi midi core)
target_link_libraries(velkaro_midi PUBLIC velkaro_core Threads::Threads)

if(WIN32)
  target_sources(velkaro_midi PRIVATE midi/PlatformMidi_win.cpp)
  target_link_libraries(velkaro_midi PRIVATE winmm)
else()
  pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
  pkg_check_modules(LIBPIPEWIRE REQUIRED IMPORTED_TARGET libpipewire-0.3)
  pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
  pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
  target_sources(velkaro_midi PRIVATE
    midi/PlatformMidi_linux.cpp
    midi/FluidSynthEngine.cpp
    midi/FluidSynthOutput.cpp
    midi/JackProbe.cpp
    midi/RtMidiClients.cpp
    midi/RtMidiInputs.cpp
    midi/RtMidiOutputs.cpp
    midi/audio/FluidDriverOutput.cpp
    midi/audio/PipeWireOutput.cpp
    midi/audio/PulseOutput.cpp
    midi/audio/Retirer.cpp
  )
  target_link_libraries(velkaro_midi PRIVATE
    PkgConfig::FLUIDSYNTH PkgConfig::RTMIDI PkgConfig::LIBPULSE PkgConfig::LIBPIPEWIRE PkgConfig::JACK PkgConfig::ALSA)
endif()
