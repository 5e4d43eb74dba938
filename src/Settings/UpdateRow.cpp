#include "Settings/UpdateRow.h"

#include "Base/Scheduler.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Pointer.h"
#include "Settings/SettingsPageKit.h"
#include "Shared/AppVersion.h"
#include "Shared/Localization.h"
#include "Shared/RelativeTimeText.h"
#include "Shared/UI/ActivitySpinner.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Theme.h"
#include "Shared/UpdaterLink.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace {

// The one formatter of the update row: the interface locale when first used, named style (words
// such as "昨天" where the language has them).
const icu::RelativeDateTimeFormatter* updateRowFormatter()
{
    static const std::unique_ptr<icu::RelativeDateTimeFormatter> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale(AppLanguage::uiLocale().bcp47Name().toUtf8().constData());
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, UDAT_STYLE_LONG,
                                                                     UDISPCTX_CAPITALIZATION_NONE, status);
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return formatter.get();
}

QDateTime hostNow()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(currentScheduler().wallNow().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
}

}  // namespace

UpdateRow::UpdateRow(UpdaterLink& updater, QWidget* parent) : SettingsFormRow(parent), m_updater(updater)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_version = SettingsPageKit::plainLabel(L("版本 %@", AppVersion::display()), this);
    column->addWidget(m_version);
    m_status = SettingsPageKit::plainLabel(QString(), this, false, Theme::callout());
    m_status->setWordWrap(true);
    column->addWidget(m_status);
    row->addLayout(column, 1);
    row->addSpacing(12);

    m_spinner = new ActivitySpinner(ActivitySpinner::Size::small, this);
    m_spinner->setToolTip(L("正在检查更新…"));
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_update = new QPushButton(this);
    m_update->setAutoDefault(false);
    m_update->setDefault(true);  // the prominent look
    m_update->setFont(Theme::callout());
    nativeButtonHover(m_update, ControlSize::small);
    row->addWidget(m_update, 0, Qt::AlignVCenter);
    m_check = new QPushButton(L("检查更新"), this);
    m_check->setAutoDefault(false);
    m_check->setFont(Theme::callout());
    nativeButtonHover(m_check, ControlSize::small);
    row->addWidget(m_check, 0, Qt::AlignVCenter);

    connect(m_update, &QPushButton::clicked, this, [this] { m_updater.showUpdateWindow(true, Pointer::current().location()); });
    connect(m_check, &QPushButton::clicked, this, [this] { m_updater.check(true); });
    refresh();
}

std::optional<UpdateRow::Status> UpdateRow::status() const
{
    switch (m_updater.activity()) {
    case UpdaterLink::Activity::checking: return Status{L("正在检查更新…"), Tone::secondary};
    case UpdaterLink::Activity::downloading: return Status{L("正在下载新版本…"), Tone::secondary};
    case UpdaterLink::Activity::installing: return Status{L("正在安装新版本…"), Tone::secondary};
    case UpdaterLink::Activity::none: break;
    }
    if (const auto release = m_updater.available()) return Status{L("有新版本 %@", release->version), Tone::accent};
    if (const auto problem = m_updater.problem()) return Status{*problem, Tone::orange};
    if (const auto checked = m_updater.lastChecked())
        return Status{L("已是最新版本 · %@检查", relative(*checked)), Tone::secondary};
    return std::nullopt;
}

void UpdateRow::refresh()
{
    const auto line = status();
    m_status->setVisible(line.has_value());
    if (line) {
        if (m_status->text() != line->text) m_status->setText(line->text);
        QColor color;
        switch (line->tone) {
        case Tone::secondary: color = Theme::secondaryLabel(palette()); break;
        case Tone::accent: color = Theme::tint(Theme::Tint::accent, palette()); break;
        case Tone::orange: color = Theme::tint(Theme::Tint::orange, palette()); break;
        }
        QPalette p = m_status->palette();
        p.setColor(QPalette::WindowText, color);
        m_status->setPalette(p);
    }

    const UpdaterLink::Activity activity = m_updater.activity();
    const auto release = m_updater.available();
    const bool checking = activity == UpdaterLink::Activity::checking;
    m_spinner->setVisible(checking);
    m_update->setVisible(!checking && release.has_value());
    m_check->setVisible(!checking && !release.has_value());
    if (release) m_update->setText(L("更新到 %@", release->version));
    m_check->setEnabled(activity == UpdaterLink::Activity::none);
}

QString UpdateRow::relative(const QDateTime& date) { return relative(date, hostNow()); }

QString UpdateRow::relative(const QDateTime& date, const QDateTime& now)
{
    const double elapsed = double(date.msecsTo(now)) / 1000.0;
    if (elapsed < 60) return L("刚刚");
    const icu::RelativeDateTimeFormatter* formatter = updateRowFormatter();
    // The largest whole unit that has passed, as the system's formatter chooses it.
    return RelativeTimeText::ago(formatter, elapsed / 60, false);
}
