#pragma once

#include <QStringList>

#include <functional>

// Runs `scenario` without the rights of root, which reads, lists and renames anything: in a child
// process that has become an ordinary user (nobody) when the tests run as root, else right here.
// `ownedPaths` are handed to that user first so that it may change them. True when the scenario
// returned true.
bool asOrdinaryUser(const std::function<bool()>& scenario, const QStringList& ownedPaths);
