#pragma once

#include "Platform/AudioOutput.h"

#include <memory>

// The sound output of this machine: Qt Multimedia's audio sink on the default output device. The
// media library lives in a module of the program's own (libtovrane_sound_output.so), loaded on the
// main thread at the first sound played, so that a program that plays none never maps it.
// Without any output device, or without the module (logged once), the players play into a virtual
// sink on the real clock (one log line says so), so that what follows the sound's time still moves.
std::unique_ptr<AudioOutput> makeQtAudioOutput();

namespace QtSoundModule {
// The module's file name and the entry point it exports (`Opener`): a player of `sound` on the
// default output device, none when there is no device. Main thread.
constexpr const char* moduleFileName = "libtovrane_sound_output.so";
constexpr const char* openerSymbol = "tovrane_open_sound_sink";
using Opener = AudioPlayer* (*)(const PcmSound& sound);
} // namespace QtSoundModule
