#pragma once

#include "App/GuideTest/GuideTest.h"
#include "App/SelfTest/SelfTest.h"
#include "App/TestRun.h"
