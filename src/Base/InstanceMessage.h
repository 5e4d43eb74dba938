#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

// The message a later launch hands the running instance over its local socket: a 4-byte
// big-endian length followed by a JSON array of strings. Pure; any thread.
namespace InstanceMessage {

// The message for `arguments`.
QByteArray encode(const QStringList& arguments);
// The argument list in a complete message body (without the length), or absent.
std::optional<QStringList> decode(const QByteArray& body);

}  // namespace InstanceMessage
