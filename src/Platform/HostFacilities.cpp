#include "Platform/Host.h"

#include "Platform/HostServices.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Accessibility.h"
#include "Platform/AppleEvents.h"
#include "Platform/ApplicationControl.h"
#include "Platform/Cursors.h"
#include "Platform/DesktopPlaces.h"
#include "Platform/DisplayConfiguration.h"
#include "Platform/Displays.h"
#include "Platform/EventMonitors.h"
#include "Platform/EventSystem.h"
#include "Platform/FileManager.h"
#include "Platform/FileSystemEvents.h"
#include "Platform/GraphicsAccelerators.h"
#include "Platform/HIDEventSystem.h"
#include "Platform/HapticFeedback.h"
#include "Platform/HostStatistics.h"
#include "Platform/InputDevices.h"
#include "Platform/LoginItem.h"
#include "Platform/ModifierKeys.h"
#include "Platform/NetworkInterfaces.h"
#include "Platform/Pasteboard.h"
#include "Platform/Permissions.h"
#include "Platform/Pointer.h"
#include "Platform/PreferenceDomains.h"
#include "Platform/PrivateFunctions.h"
#include "Platform/Processes.h"
#include "Platform/RawInput.h"
#include "Platform/ScreenCapture.h"
#include "Platform/SensorBus.h"
#include "Platform/ServiceDiscovery.h"
#include "Platform/StatusBar.h"
#include "Platform/SystemEvents.h"
#include "Platform/SystemTiling.h"
#include "Platform/UserDefaults.h"
#include "Platform/Volumes.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"

// Each facility's own accessor: the installed host's facility, so that a file using one facility
// includes that interface and not Host.h.

Scheduler& currentScheduler() { return Host::current().scheduler(); }
HostServices& HostServices::current() { return Host::current().services(); }

UserDefaults& UserDefaults::current() { return Host::current().userDefaults(); }
EventSystem& EventSystem::current() { return Host::current().eventSystem(); }
InputDevices& InputDevices::current() { return Host::current().inputDevices(); }
RawInput& RawInput::current() { return Host::current().rawInput(); }
EventMonitors& EventMonitors::current() { return Host::current().eventMonitors(); }
HapticFeedback& HapticFeedback::current() { return Host::current().hapticFeedback(); }
Displays& Displays::current() { return Host::current().displays(); }
DisplayConfiguration& DisplayConfiguration::current() { return Host::current().displayConfiguration(); }
WindowServer& WindowServer::current() { return Host::current().windowServer(); }
Pointer& Pointer::current() { return Host::current().pointer(); }
ModifierKeys& ModifierKeys::current() { return Host::current().modifierKeys(); }
Accessibility& Accessibility::current() { return Host::current().accessibility(); }
ScreenCapture& ScreenCapture::current() { return Host::current().screenCapture(); }
AppleEvents& AppleEvents::current() { return Host::current().appleEvents(); }
Pasteboard& Pasteboard::current() { return Host::current().pasteboard(); }
std::shared_ptr<Pasteboard> Pasteboard::currentShared() { return Host::current().sharedPasteboard(); }
Workspace& Workspace::current() { return Host::current().workspace(); }
SystemEvents& SystemEvents::current() { return Host::current().systemEvents(); }
SystemPermissions& SystemPermissions::current() { return Host::current().permissions(); }
LoginItem& LoginItem::current() { return Host::current().loginItem(); }
Processes& Processes::current() { return Host::current().processes(); }
ApplicationControl& ApplicationControl::current() { return Host::current().application(); }
StatusBar& StatusBar::current() { return Host::current().statusBar(); }
FileManager& FileManager::current() { return Host::current().fileManager(); }
Volumes& Volumes::current() { return Host::current().volumes(); }
SystemTiling& SystemTiling::current() { return Host::current().systemTiling(); }
HostStatistics& HostStatistics::current() { return Host::current().hostStatistics(); }
GraphicsAccelerators& GraphicsAccelerators::current() { return Host::current().graphicsAccelerators(); }
SensorBus& SensorBus::current() { return Host::current().sensorBus(); }
FileSystemEvents& FileSystemEvents::current() { return Host::current().fileSystemEvents(); }
NetworkInterfaces& NetworkInterfaces::current() { return Host::current().networkInterfaces(); }
ServiceDiscovery& ServiceDiscovery::current() { return Host::current().serviceDiscovery(); }
Cursors& Cursors::current() { return Host::current().cursors(); }
DesktopPlaces& DesktopPlaces::current() { return Host::current().desktopPlaces(); }
PreferenceDomains& PreferenceDomains::current() { return Host::current().preferences(); }
PrivateFunctions& PrivateFunctions::current() { return Host::current().privateFunctions(); }
HIDEventSystem& HIDEventSystem::current() { return Host::current().hidEventSystem(); }
