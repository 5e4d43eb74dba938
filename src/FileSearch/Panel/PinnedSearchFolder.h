#pragma once

// The panel's pinned and suggested folders are the values the pinned-folder list keeps.
#include "FileSearch/Places/PinnedSearchFolder.h"
