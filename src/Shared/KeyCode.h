#pragma once

#include <cstdint>
#include <unordered_set>

// The Mac's virtual key codes (ANSI places; key names as on a US layout) in the fixed sets that the
// keyboard engine, the system actions, the file-dialog driver and the self-test consult. Each set
// is built once, on first use.
namespace KeyCode {

using Set = std::unordered_set<std::uint16_t>;

const Set& letters();  // A to Z
const Set& digits();  // 0 to 9 of the main row
const Set& symbols();  // - = [ ] \ ; ' , . /  (not the grave accent)
const Set& arrows();  // left, right, down, up
const Set& functionFlagKeys();  // Home, End, Page Up/Down, Forward Delete, the arrows, F1 to F12

}  // namespace KeyCode
