#include "Platform/FileSystemEvents.h"

FileSystemEvents::Stream::~Stream() = default;
FileSystemEvents::~FileSystemEvents() = default;
