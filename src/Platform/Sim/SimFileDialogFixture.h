#pragma once

#include <QString>

#include <memory>

class SimFileDialogApplication;
class SimWorld;

// The file dialog self-test's fixture on the simulated desktop: a document application of ours
// showing an open dialog on the home folder. Once the dialog shows `folder`, the application
// creates the empty file `marker` (exclusively: an existing entry there is left alone).
namespace SimFileDialogFixture {

inline QString bundleID() { return QStringLiteral("com.tovrane.SelfTestFileDialog"); }
inline QString name() { return QStringLiteral("Tovrane 对话框测试"); }

std::shared_ptr<SimFileDialogApplication> launch(SimWorld& world, const QString& folder, const QString& marker);

}  // namespace SimFileDialogFixture
