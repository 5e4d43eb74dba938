#pragma once

#include "Platform/AudioOutput.h"

#include <memory>

// The sound output of this machine: Qt Multimedia's audio sink on the default output device.
// Without any output device the players play into a virtual sink on the real clock (one log line
// says so), so that what follows the sound's time still moves.
std::unique_ptr<AudioOutput> makeQtAudioOutput();
