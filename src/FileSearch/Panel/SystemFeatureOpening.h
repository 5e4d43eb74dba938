#pragma once

class SystemFeature;

// Opens a feature's destination through the workspace. True when the workspace opened it: the
// caller then hides the panel. Otherwise the alert sound plays once and nothing else happens (no
// retry, no other place opened instead, no message).
bool openSystemFeature(const SystemFeature& feature);
