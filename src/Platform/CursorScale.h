#pragma once

#include <optional>

// The size of the live mouse cursor as a scale of its normal size (1 to 4), where the desktop has
// one of its own that the program may change while it runs. Main thread.
class LiveCursorScale {
public:
    virtual ~LiveCursorScale() = default;
    // The scale now; none when it cannot be read.
    virtual std::optional<double> scale() const = 0;
    // Sets the scale; a scale of 1 puts back what the desktop had before the program changed it.
    // False when the desktop refused.
    virtual bool setScale(double scale) = 0;
};
