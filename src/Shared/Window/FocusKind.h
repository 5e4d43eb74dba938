#pragma once

// What has the keyboard focus in the front application, sorted into four kinds.
enum class FocusKind {
    text,  // takes typed text
    browsing,  // a list-like or document-like element in which keys move through content
    other,
    unknown,  // the role could not be read, or nothing has the focus
};
