#pragma once

// The heights of the compact panel's parts below the input row, in points.
struct CompactSearchHeights {
    double fileTypes = 0;  // the file-type strip; 0 while it is not shown
    double results = 0;  // the list, the Quick Look pane or the status
    bool operator==(const CompactSearchHeights&) const = default;
};

// What the compact panel is laid out for now, what it is moving to, and the strip's opacity.
struct CompactSearchPresentation {
    CompactSearchHeights visible;
    CompactSearchHeights target;
    double fileTypesOpacity = 1;  // 0 to 1
    bool operator==(const CompactSearchPresentation&) const = default;
};
