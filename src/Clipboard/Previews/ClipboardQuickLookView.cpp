#include "Clipboard/Previews/ClipboardQuickLookView.h"

#include "Shared/UI/QuickLookView.h"

#include <QVBoxLayout>

ClipboardQuickLookView::ClipboardQuickLookView(const QUrl& url, QWidget* parent)
    : QWidget(parent), m_view(new QuickLookView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setUrl(url);
}

ClipboardQuickLookView::~ClipboardQuickLookView() { m_view->close(); }

void ClipboardQuickLookView::setUrl(const QUrl& url)
{
    if (m_view->previewItem() == url) return;
    m_view->setPreviewItem(url);
}
