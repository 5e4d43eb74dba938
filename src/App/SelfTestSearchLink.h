#pragma once

#include "App/SelfTest/SelfTest.h"

#include <memory>

class FileSearchController;

// The search panel's controller as the self-test's search groups read and drive it.
std::shared_ptr<SelfTest::FileSearch> makeSelfTestFileSearch(FileSearchController& controller);
