#pragma once

#include <vector>

class SystemFeature;

// Opens a feature's destination through the workspace. True when the workspace opened it: the
// caller then hides the panel. Otherwise the alert sound plays once and nothing else happens (no
// retry, no other place opened instead, no message).
bool openSystemFeature(const SystemFeature& feature);

// The catalogue's features that the desktop has a place for (Workspace::hasSystemPlace), in
// catalogue order: a row that would open nothing is not offered.
std::vector<SystemFeature> offeredSystemFeatures();
