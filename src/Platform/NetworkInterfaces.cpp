#include "Platform/NetworkInterfaces.h"

NetworkInterfaces::~NetworkInterfaces() = default;
