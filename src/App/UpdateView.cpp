#include "App/UpdateView.h"

#include "App/ReleaseNotesBox.h"
#include "Base/Published.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Shared/Localization.h"
#include "Shared/UI/BrandMark.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Symbol.h"
#include "Updates/UpdateFeed.h"
#include "Updates/Updater.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel* calloutLabel(const QString& text, QWidget* parent, const QString& name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.92);
    label->setFont(font);
    return label;
}

QPixmap applicationIcon()
{
    QPixmap pixmap(120, 120);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage& glyph = BrandMark::normalMenuBarCGImage();
    painter.drawImage(QRectF(0, 0, 60, 60), glyph);
    return pixmap;
}

QPushButton* rowButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    nativeButtonHover(button);
    return button;
}

}  // namespace

UpdateView::UpdateView(Updater& updater, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_updater(updater), m_close(std::move(close)), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    setFixedWidth(contentWidth);
    m_subscriptions.push_back(updater.available.subscribe([this](const auto&) { scheduleRender(); }));
    m_subscriptions.push_back(updater.activity.subscribe([this](const auto&) { scheduleRender(); }));
    m_subscriptions.push_back(updater.problem.subscribe([this](const auto&) { scheduleRender(); }));
    m_subscriptions.push_back(updater.lastCheckFailed.subscribe([this](const auto&) { scheduleRender(); }));
    render();
}

void UpdateView::scheduleRender()
{
    // Published values notify before they store: render once they hold the new state.
    if (m_renderPending) return;
    m_renderPending = true;
    QMetaObject::invokeMethod(
        this, [this] { render(); }, Qt::QueuedConnection);
}

QString UpdateView::headline() const
{
    const auto& available = m_updater.available.value();
    const auto& problem = m_updater.problem.value();
    if (m_updater.activity.value().kind == Updater::Activity::Kind::checking) return L("正在检查更新…");
    if (problem && m_updater.lastCheckFailed.value()) return L("检查更新失败");
    if (available) return L("Tovrane %@ 可以更新了", available->version);
    if (problem) return L("检查更新失败");
    return L("已经是最新版本");
}

std::optional<QString> UpdateView::detail() const
{
    if (m_updater.activity.value().kind == Updater::Activity::Kind::checking) return std::nullopt;
    if (m_updater.available.value()) return L("你现在用的是 %@。更新后设置和授权都会保留。", m_updater.runningVersion());
    if (m_updater.problem.value()) return std::nullopt;
    return L("Tovrane %@ 是目前最新的版本。", m_updater.runningVersion());
}

QString UpdateView::downloadText(double fraction)
{
    return L("正在下载 %ld%%", static_cast<long long>(std::round(fraction * 100)));
}

void UpdateView::render()
{
    m_renderPending = false;
    m_defaultButton = nullptr;
    m_cancelButton = nullptr;
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(22, 4, 22, 20);
    column->setSpacing(16);
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);

    column->addWidget(makeHeader());
    if (const auto& available = m_updater.available.value()) column->addWidget(new ReleaseNotesBox(*available, m_content));
    if (const auto& problem = m_updater.problem.value()) {
        auto* row = new QWidget(m_content);
        row->setObjectName(QStringLiteral("problemRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* symbol = new QLabel(row);
        symbol->setPixmap(
            Symbol::icon(QStringLiteral("exclamationmark.triangle.fill"), 13, QFont::Normal, QColor(255, 149, 0)).pixmap(16, 16));
        line->addWidget(symbol, 0, Qt::AlignTop);
        auto* text = calloutLabel(*problem, row, QStringLiteral("problem"));
        text->setWordWrap(true);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 149, 0));
        text->setPalette(palette);
        line->addWidget(text, 1);
        column->addWidget(row);
    }
    if (QWidget* controls = makeControls()) column->addWidget(controls);

    m_column->addWidget(m_content);
    m_content->show();
    m_content->adjustSize();
    setFixedHeight(m_content->sizeHint().height());
    if (QWidget* top = window(); top != this) top->adjustSize();
}

QWidget* UpdateView::makeHeader()
{
    auto* header = new QWidget(m_content);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setFixedSize(60, 60);
    icon->setPixmap(applicationIcon());
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* headline = new QLabel(this->headline(), header);
    headline->setObjectName(QStringLiteral("headline"));
    headline->setTextFormat(Qt::PlainText);
    QFont font = headline->font();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    font.setWeight(QFont::DemiBold);
    headline->setFont(font);
    texts->addWidget(headline);
    if (const auto detail = this->detail()) {
        auto* label = calloutLabel(*detail, header, QStringLiteral("detail"));
        label->setWordWrap(true);
        label->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    if (m_updater.activity.value().kind == Updater::Activity::Kind::checking) {
        auto* spinner = new QProgressBar(header);
        spinner->setObjectName(QStringLiteral("spinner"));
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(32, 8);
        row->addWidget(spinner);
    }
    return header;
}

QWidget* UpdateView::makeControls()
{
    const Updater::Activity activity = m_updater.activity.value();
    if (activity.kind == Updater::Activity::Kind::checking) return nullptr;
    auto* controls = new QWidget(m_content);
    controls->setObjectName(QStringLiteral("controls"));
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);

    if (activity.kind == Updater::Activity::Kind::downloading) {
        row->setSpacing(12);
        auto* bar = new QProgressBar(controls);
        bar->setObjectName(QStringLiteral("progress"));
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(std::lround(std::clamp(activity.fraction, 0.0, 1.0) * 1000)));
        bar->setTextVisible(false);
        row->addWidget(bar, 1);
        auto* text = calloutLabel(downloadText(activity.fraction), controls, QStringLiteral("progressText"));
        row->addWidget(text);
        auto* cancel = rowButton(L("取消"), QStringLiteral("cancel"), controls);
        connect(cancel, &QAbstractButton::clicked, this, [this] { m_updater.cancel(); });
        row->addWidget(cancel);
        return controls;
    }
    if (activity.kind == Updater::Activity::Kind::installing) {
        row->setSpacing(12);
        auto* bar = new QProgressBar(controls);
        bar->setObjectName(QStringLiteral("progress"));
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        row->addWidget(bar, 1);
        row->addWidget(calloutLabel(L("正在安装，装好后自动重新打开…"), controls, QStringLiteral("progressText")));
        return controls;
    }

    row->setSpacing(10);
    const auto& available = m_updater.available.value();
    const bool problem = m_updater.problem.value().has_value();
    if (available && !m_updater.isSkipped(*available)) {
        auto* skip = new StyledButton(HoverLinkStyle{palette().color(QPalette::PlaceholderText)}, L("跳过这个版本"), controls);
        skip->setObjectName(QStringLiteral("skip"));
        linkCursor(skip);
        const QString version = available->version;
        connect(skip, &QAbstractButton::clicked, this, [this, version] {
            m_updater.defaults.setString(Updater::skippedVersionKey, version);
            if (m_close) m_close();
        });
        row->addWidget(skip);
    }
    row->addStretch(1);
    if (problem) {
        auto* site = rowButton(L("打开官网下载"), QStringLiteral("openSite"), controls);
        connect(site, &QAbstractButton::clicked, this, [this] { openProjectPage(); });
        row->addWidget(site);
        auto* retry = rowButton(L("重试"), QStringLiteral("retry"), controls);
        const bool recheck = !available || m_updater.lastCheckFailed.value();
        connect(retry, &QAbstractButton::clicked, this, [this, recheck] {
            if (recheck)
                m_updater.check(true);
            else
                m_updater.install();
        });
        row->addWidget(retry);
        m_defaultButton = retry;
    } else if (!available) {
        auto* ok = rowButton(L("好"), QStringLiteral("ok"), controls);
        connect(ok, &QAbstractButton::clicked, this, [this] {
            if (m_close) m_close();
        });
        row->addWidget(ok);
        m_defaultButton = ok;
    } else {
        auto* later = rowButton(L("以后再说"), QStringLiteral("later"), controls);
        connect(later, &QAbstractButton::clicked, this, [this] {
            if (m_close) m_close();
        });
        row->addWidget(later);
        m_cancelButton = later;
        auto* install = rowButton(L("立即更新"), QStringLiteral("install"), controls);
        connect(install, &QAbstractButton::clicked, this, [this] { m_updater.install(); });
        row->addWidget(install);
        m_defaultButton = install;
    }
    if (auto* button = qobject_cast<QPushButton*>(m_defaultButton)) button->setDefault(true);
    return controls;
}

void UpdateView::openProjectPage() { Workspace::current().open(UpdateFeed::projectURL()); }

void UpdateView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_defaultButton) {
        m_defaultButton->click();
        return;
    }
    if (event->key() == Qt::Key_Escape && m_cancelButton) {
        m_cancelButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
