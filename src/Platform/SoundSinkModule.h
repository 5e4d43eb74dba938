#pragma once

#include "Platform/AudioOutput.h"

// The contract of the sound device's module (src/Modules/SoundOutput, libtovrane_sound_output.so),
// which the Linux sound output loads at the first sound played: the module's file name and the
// entry point it exports (`Opener`), a player of `sound` on the default output device, none when
// there is no device. Main thread.
namespace QtSoundModule {
constexpr const char* moduleFileName = "libtovrane_sound_output.so";
constexpr const char* openerSymbol = "tovrane_open_sound_sink";
using Opener = AudioPlayer* (*)(const PcmSound& sound);
}  // namespace QtSoundModule
