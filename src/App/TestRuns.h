#pragma once

#include "App/SelfTest/SelfTest.h"
#include "App/TestRun.h"

#include <QString>
#include <QStringList>

// The guided permission test as the shell starts it; the self-test is `SelfTest`.
namespace GuideTest {
inline const QString switchName = QStringLiteral("--guide-test");
bool isRequested(const QStringList& arguments);
bool isRequested();
} // namespace GuideTest
