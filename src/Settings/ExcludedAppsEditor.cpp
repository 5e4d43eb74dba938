#include "Settings/ExcludedAppsEditor.h"

#include "Platform/ApplicationChooser.h"
#include "Platform/Workspace.h"
#include "Settings/SettingsDialogs.h"
#include "Settings/SettingsPageKit.h"
#include "Shared/AppInfo.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ExcludedAppsEditor::ExcludedAppsEditor(SettingsBinding<QStringList> bundleIDs, const QString& title, SettingsItem::ID anchor,
                                       QWidget* parent)
    : SettingsFormRow(parent), m_bundleIDs(std::move(bundleIDs)), m_list(new QVBoxLayout)
{
    setObjectName(QStringLiteral("ExcludedAppsEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(2);
    column->addLayout(m_list);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 4, 0, 4);
    m_title = SettingsPageKit::plainLabel(title, this);
    settingsAnchor(m_title, anchor);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    m_add = new QPushButton(L("添加应用…"), this);
    m_add->setAutoDefault(false);
    nativeButtonHover(m_add);
    titleRow->addWidget(m_add);
    column->addLayout(titleRow);
    connect(m_add, &QPushButton::clicked, this, [this] { addApp(); });
    refresh();
}

void ExcludedAppsEditor::refresh()
{
    const QStringList ids = m_bundleIDs.get();
    if (!m_built || ids != m_shown) rebuild(ids);
    SettingsPageKit::setSecondary(m_title, ids.isEmpty());
}

void ExcludedAppsEditor::rebuild(const QStringList& ids)
{
    m_built = true;
    m_shown = ids;
    for (const AppRow& old : m_rows) {
        m_list->removeWidget(old.row);
        old.row->hide();
        old.row->setParent(nullptr);
        old.row->deleteLater();
    }
    m_rows.clear();
    for (const QString& id : ids) {
        AppRow r;
        r.row = new QWidget(this);
        auto* line = new QHBoxLayout(r.row);
        line->setContentsMargins(0, 3, 0, 3);
        line->setSpacing(10);
        r.icon = new QLabel(r.row);
        r.icon->setFixedSize(iconSize, iconSize);
        r.icon->setAlignment(Qt::AlignCenter);
        const QIcon icon = AppInfo::icon(id);
        if (!icon.isNull()) {
            r.icon->setPixmap(icon.pixmap(QSize(iconSize, iconSize))
                                  .scaled(iconSize, iconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            r.icon->setObjectName(QStringLiteral("appIcon"));
        } else {
            r.icon->setPixmap(
                Symbol::pixmap(QStringLiteral("app.dashed"), iconSize, QFont::Normal, Theme::secondaryLabel(palette())));
            r.icon->setObjectName(QStringLiteral("app.dashed"));
        }
        line->addWidget(r.icon);
        auto* names = new QVBoxLayout;
        names->setSpacing(1);
        r.name = SettingsPageKit::plainLabel(AppInfo::name(id), r.row);
        r.identifier = SettingsPageKit::plainLabel(id, r.row, true, Theme::caption());
        names->addWidget(r.name);
        names->addWidget(r.identifier);
        line->addLayout(names);
        line->addStretch(1);
        const QColor red = Theme::tint(Theme::Tint::red, palette());
        r.remove = new StyledButton(HoverIconStyle{red}, QString(), r.row);
        r.remove->setIcon(Symbol::icon(QStringLiteral("minus.circle.fill"), Theme::font(Theme::TextStyle::body).pixelSize(),
                                       QFont::Normal, red));
        QPalette redLabel = r.remove->palette();
        redLabel.setColor(QPalette::Active, QPalette::WindowText, red);
        redLabel.setColor(QPalette::Inactive, QPalette::WindowText, red);
        QColor dimmedRed = red;
        dimmedRed.setAlphaF(0.4f);
        redLabel.setColor(QPalette::Disabled, QPalette::WindowText, dimmedRed);
        r.remove->setPalette(redLabel);
        r.remove->setToolTip(L("移除"));
        r.remove->setAccessibleName(L("移除"));
        connect(r.remove, &QAbstractButton::clicked, this, [this, id] { remove(id); });
        line->addWidget(r.remove);
        m_list->addWidget(r.row);
        m_rows.push_back(r);
    }
}

void ExcludedAppsEditor::remove(const QString& id)
{
    QStringList ids = m_bundleIDs.get();
    if (ids.removeAll(id) == 0) return;
    m_bundleIDs.set(ids);
}

void ExcludedAppsEditor::addApp()
{
    if (!isEnabled()) return;
    const std::vector<QString> picked = SettingsDialogs::applicationChooser()->chooseApplications({});
    Workspace& workspace = Workspace::current();
    for (const QString& location : picked) {
        const auto id = workspace.applicationIdentifier(location);
        if (!id || id->isEmpty()) continue;
        QStringList ids = m_bundleIDs.get();
        if (ids.contains(*id)) continue;
        ids.append(*id);
        m_bundleIDs.set(ids);
    }
}
