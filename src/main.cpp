#include "App/TovraneMain.h"

int main(int argc, char** argv) { return TovraneMain::main(argc, argv); }
