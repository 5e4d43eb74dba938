#pragma once

#include <QString>
#include <QUuid>

// A named group that history items can belong to.
struct ClipboardGroup {
    QUuid id;
    QString name;

    bool operator==(const ClipboardGroup&) const = default;
};
