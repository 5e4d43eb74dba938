#pragma once

#include "Settings/SymbolDetailRow.h"

#include <functional>

class AppState;
class QLabel;
class QPushButton;

// One permission: its symbol (secondary when granted, orange when not) in a 22-point column, the
// title over the wrapping detail, and at the trailing end the green "已授权" mark or the button
// that asks for it, vertically centred.
class PermissionRow : public SymbolDetailRow {
    Q_OBJECT
public:
    PermissionRow(const QString& symbol, const QString& title, const QString& detail, bool granted, const QString& actionTitle,
                  std::function<void()> request, QWidget* parent = nullptr);

    void setGranted(bool granted);
    void setActionTitle(const QString& title);
    bool granted() const { return m_granted; }
    QWidget* grantedMark() const { return m_mark; }
    QPushButton* requestButton() const { return m_button; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    QString m_symbolName;
    bool m_granted;
    QWidget* m_mark;
    QPushButton* m_button;
};

// The permission to read the pasteboard, from the state's pasteboard access: granted while
// allowed, the denied text while denied; its button starts the permission guide.
class PasteboardPermissionRow : public PermissionRow {
    Q_OBJECT
public:
    PasteboardPermissionRow(AppState& state, std::function<void()> startGuide, QWidget* parent = nullptr);
    void refresh() override;

private:
    AppState& m_state;
};
