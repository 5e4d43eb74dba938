#pragma once

#include "Base/Published.h"
#include "ClipboardSync/ClipboardSyncService.h"
#include "Shared/Config/ClipboardSyncConfig.h"
#include "Shared/UI/SettingsBinding.h"
#include "Shared/UI/SettingsItem.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class ActivitySpinner;
class InfoRow;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SearchableForm;
class QToolButton;
class SettingsFormSection;
class SettingsPickerRow;
class SettingsSelection;
class SettingsSwitchRow;

// What the sharing sections keep while the page lives: the add-device field's text, whether the
// advanced group is open, and one feedback line that goes 4.5 s after it appeared (a newer line
// replaces it and gets its own 4.5 s; the same text again restarts them). Main thread.
class SyncSettingsUIState : public QObject {
    Q_OBJECT
public:
    static constexpr double feedbackSeconds = 4.5;

    explicit SyncSettingsUIState(QObject* parent = nullptr);
    // The window's state (made on first use as a child of `window`), so that an outcome arriving
    // after the page was left still lands.
    static SyncSettingsUIState* of(QObject* window);

    Published<QString> connectInput;
    Published<bool> showAdvanced{false};
    Published<std::optional<QString>> feedback;

    void show(const QString& message);

private:
    quint64 m_generation = 0;
};

// A six-character code as two groups of three ("123 456"); any other code as it is. Characters
// are user-perceived characters.
QString formatSAS(const QString& code);

// One line of outside text (a device name, an address): shown as plain text, line breaks as
// spaces, cut with an ellipsis at the end when it does not fit.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_full;
};

// The pairing in progress: who, the code both screens show, and the answer buttons (incoming) or
// the wait with its cancel button (outgoing). The buttons act on the session the card shows.
class SyncPairingCard : public QWidget {
    Q_OBJECT
public:
    SyncPairingCard(ClipboardSyncService& sync, SyncSettingsUIState& ui, QWidget* parent = nullptr);
    void setSession(const ActivePairingSession& session);
    static QString symbolName(SyncPlatform platform);

    const QString& shownSymbol() const { return m_symbolName; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* codeLabel() const { return m_code; }
    QPushButton* approveButton() const { return m_approve; }
    QPushButton* rejectButton() const { return m_reject; }
    QPushButton* cancelButton() const { return m_cancel; }
    ActivitySpinner* spinner() const { return m_spinner; }
    QLabel* waitingLabel() const { return m_waiting; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClipboardSyncService& m_sync;
    SyncSettingsUIState& m_ui;
    std::optional<ActivePairingSession> m_session;
    QString m_symbolName;
    QLabel* m_symbol;
    ElidedLabel* m_title;
    QLabel* m_code;
    QPushButton* m_approve;
    QPushButton* m_reject;
    ActivitySpinner* m_spinner;
    QLabel* m_waiting;
    QPushButton* m_cancel;
};

// The sharing part of the clipboard page: the switch with the status, the feedback line and the
// service's problem; my devices (the pairing card, the known and the nearby devices, adding a
// device); what is shared; the advanced settings behind their disclosure. It reads the service's
// published state and calls its operations; the configuration goes through the binding. The
// sections are added to the form where the page builds them.
class ClipboardSyncSettingsSections : public QObject {
    Q_OBJECT
public:
    // `onCopyInviteCode` puts the code on the pasteboard and answers whether it took it.
    ClipboardSyncSettingsSections(SearchableForm& form, SettingsBinding<ClipboardSyncConfig> config, ClipboardSyncService& sync,
                                  std::function<bool()> clipboardEnabled, std::function<bool(const QString&)> onCopyInviteCode,
                                  SyncSettingsUIState& ui);
    ~ClipboardSyncSettingsSections() override;

    // Reads the configuration and the service again.
    void refresh();
    void handleSmartConnect();
    void startConnectOrPair(const SyncEndpoint& endpoint, const QString& label);
    // The nearby devices of other groups: open for pairing first, then by name in the file
    // browser's order; equal ones keep their order.
    static std::vector<DiscoveredSyncPeer> nearbyPeers(const std::vector<DiscoveredSyncPeer>& discovered,
                                                       const QString& ownGroupID);
    std::set<QString> onlineIDs() const;

    // The advanced settings: this computer's name when none is set (the system's name, "Mac"
    // without one); a test of a saved address (no pairing), reported on the feedback line; the
    // group key's reset after asking.
    static QString defaultHostName();
    void testManualPeer(const SyncEndpoint& endpoint);
    void confirmResetGroup();
    // The automatic-download limits offered, in megabytes.
    static const std::vector<int>& prefetchChoices();

    SettingsFormSection* sharingSection() const { return m_sharing; }
    SettingsFormSection* devicesSection() const { return m_devices; }
    SettingsFormSection* contentSection() const { return m_content; }
    SettingsSwitchRow* enabledRow() const { return m_enabled; }
    QWidget* statusRow() const { return m_statusRow; }
    QLabel* statusDot() const { return m_dot; }
    QLabel* statusText() const { return m_statusText; }
    QPushButton* pauseButton() const { return m_pause; }
    InfoRow* problemRow() const { return m_problem; }
    ElidedLabel* feedbackLabel() const { return m_feedback; }
    SyncPairingCard* pairingCard() const { return m_card; }
    QWidget* knownList() const { return m_known; }
    QWidget* nearbyList() const { return m_nearby; }
    QLineEdit* connectField() const { return m_field; }
    QPushButton* connectButton() const { return m_connect; }
    QPushButton* copyInviteButton() const { return m_copyInvite; }
    SettingsSwitchRow* notifyRow() const { return m_notify; }
    SettingsFormSection* advancedSection() const { return m_advancedSection; }
    QToolButton* advancedDisclosure() const { return m_disclosure; }
    QWidget* advancedContent() const { return m_advanced; }
    QLineEdit* nameField() const { return m_nameField; }
    QLabel* addressLabel() const { return m_address; }
    QLabel* groupLabel() const { return m_group; }
    QPushButton* copyAddressButton() const { return m_copyAddress; }
    QPushButton* rescanButton() const { return m_rescan; }
    SettingsSwitchRow* autoWriteRow() const { return m_autoWrite; }
    SettingsSwitchRow* pairingRequestsRow() const { return m_pairingRequests; }
    QWidget* pairingWindowRow() const { return m_windowRow; }
    QPushButton* openWindowButton() const { return m_openWindow; }
    QPushButton* closeWindowButton() const { return m_closeWindow; }
    QLabel* windowNote() const { return m_windowNote; }
    SettingsPickerRow* prefetchRow() const { return m_prefetch; }
    QLabel* prefetchNote() const { return m_prefetchNote; }
    QWidget* manualPeersBlock() const { return m_manualPeers; }
    QLabel* cacheSizeLabel() const { return m_cacheSize; }
    QPushButton* openCacheButton() const { return m_openCache; }
    QPushButton* clearCacheButton() const { return m_clearCache; }
    QPushButton* resetGroupButton() const { return m_resetGroup; }
    // The colour the status dot is drawn in.
    QColor statusColor() const { return m_dotColor; }

private:
    void scheduleRefresh();
    void rebuildKnown(const std::vector<KnownSyncPeer>& peers, const std::set<QString>& online);
    void rebuildNearby(const std::vector<DiscoveredSyncPeer>& peers, bool pairing);
    void confirmRemove(const KnownSyncPeer& peer);
    void buildAdvanced();
    void refreshAdvanced(const ClipboardSyncConfig& config);
    void rebuildManualPeers(const QStringList& peers);
    void scheduleWindowEnd();
    // Opens the advanced group when the search highlights one of its rows.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void attachSelection();
    void revealFor(const std::optional<SettingsItem::ID>& highlighted);

    SearchableForm& m_form;
    SettingsBinding<ClipboardSyncConfig> m_config;
    ClipboardSyncService& m_sync;
    std::function<bool()> m_clipboardEnabled;
    std::function<bool(const QString&)> m_onCopyInviteCode;
    QPointer<SyncSettingsUIState> m_ui;

    SettingsFormSection* m_sharing;
    SettingsSwitchRow* m_enabled;
    QWidget* m_statusRow;
    QLabel* m_dot;
    QColor m_dotColor;
    QLabel* m_statusText;
    QPushButton* m_pause;
    InfoRow* m_problem;
    ElidedLabel* m_feedback;
    SettingsFormSection* m_devices;
    SyncPairingCard* m_card;
    QWidget* m_known;
    QVBoxLayout* m_knownLayout;
    QWidget* m_nearby;
    QVBoxLayout* m_nearbyLayout;
    QLineEdit* m_field;
    QPushButton* m_connect;
    QPushButton* m_copyInvite;
    SettingsFormSection* m_content;
    std::vector<SettingsSwitchRow*> m_contentRows;
    SettingsSwitchRow* m_notify;
    SettingsFormSection* m_advancedSection = nullptr;
    QToolButton* m_disclosure = nullptr;
    QWidget* m_advanced = nullptr;
    QLineEdit* m_nameField = nullptr;
    QLabel* m_address = nullptr;
    QLabel* m_group = nullptr;
    QPushButton* m_copyAddress = nullptr;
    QPushButton* m_rescan = nullptr;
    SettingsSwitchRow* m_autoWrite = nullptr;
    SettingsSwitchRow* m_pairingRequests = nullptr;
    QWidget* m_windowRow = nullptr;
    QPushButton* m_openWindow = nullptr;
    QPushButton* m_closeWindow = nullptr;
    QLabel* m_windowNote = nullptr;
    SettingsPickerRow* m_prefetch = nullptr;
    QLabel* m_prefetchNote = nullptr;
    QWidget* m_manualPeers = nullptr;
    QVBoxLayout* m_manualPeersLayout = nullptr;
    QStringList m_manualPeersShown;
    bool m_manualPeersBuilt = false;
    QLabel* m_cacheSize = nullptr;
    QPushButton* m_openCache = nullptr;
    QPushButton* m_clearCache = nullptr;
    QPushButton* m_resetGroup = nullptr;
    // The pairing window's end the row waits for, so that one wait is scheduled per end.
    std::optional<WallTime> m_windowEndWatched;
    SettingsSelection* m_selection = nullptr;
    Subscription m_highlightSubscription;
    bool m_attachingSelection = false;
    // What the lists were built from, so that an unchanged list is not rebuilt.
    std::vector<KnownSyncPeer> m_knownShown;
    std::set<QString> m_onlineShown;
    std::vector<DiscoveredSyncPeer> m_nearbyShown;
    bool m_nearbyPairingShown = false;
    bool m_refreshScheduled = false;
    std::vector<Subscription> m_subscriptions;
};
