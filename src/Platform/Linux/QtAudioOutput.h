#pragma once

#include "Platform/AudioOutput.h"

#include <memory>

// The sound output of this machine: Qt Multimedia's audio sink on the default output device. The
// media library lives in a module of the program's own (libtovrane_sound_output.so), loaded on the
// main thread at the first sound played, so that a program that plays none never maps it.
// Without any output device, or without the module (logged once), the players play into a virtual
// sink on the real clock (one log line says so), so that what follows the sound's time still moves.
std::unique_ptr<AudioOutput> makeQtAudioOutput();
