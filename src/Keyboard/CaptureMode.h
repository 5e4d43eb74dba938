#pragma once

// The kind of capture a command asks for: a screenshot, or the text recognised in the region.
enum class CaptureMode { image, text };
