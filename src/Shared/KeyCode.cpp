#include "Shared/KeyCode.h"

namespace KeyCode {

const Set& letters()
{
    static const Set set{0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16, 6};
    return set;
}

const Set& digits()
{
    static const Set set{29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    return set;
}

const Set& symbols()
{
    static const Set set{27, 24, 33, 30, 42, 41, 39, 43, 47, 44};
    return set;
}

const Set& arrows()
{
    static const Set set{123, 124, 125, 126};
    return set;
}

const Set& functionFlagKeys()
{
    static const Set set{115, 119, 116, 121, 117, 123, 124, 125, 126, 122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    return set;
}

}  // namespace KeyCode
