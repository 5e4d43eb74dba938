#pragma once

#include <nlohmann/json_fwd.hpp>

// The JSON document type, declared only. Headers that merely name `Json` (a parameter, a return
// value) include this one; the code that builds, reads or copies documents includes Base/Json.h,
// whose parser headers cost seconds in every translation unit that includes them.
using Json = nlohmann::ordered_json;
