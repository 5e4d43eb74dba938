#include "Platform/SystemSound.h"

#include <QApplication>

void SystemSound::beep()
{
    ++m_beeps;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}
