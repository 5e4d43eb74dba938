// The module libtovrane_pdf_pages.so: PdfPages over Poppler's Qt interface. It links the PDF
// library and Qt only (no library of the program, whose process-wide state would be duplicated).
#include "Shared/PdfPages.h"

#include <QVariant>

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

void ignorePopplerMessage(const QString&, const QVariant&) { }

class PopplerPdfPages final : public PdfPages {
public:
    explicit PopplerPdfPages(std::unique_ptr<Poppler::Document> document) : m_document(std::move(document))
    {
        m_document->setPaperColor(Qt::white);
        m_document->setRenderHint(Poppler::Document::Antialiasing);
        m_document->setRenderHint(Poppler::Document::TextAntialiasing);
    }

    int pageCount() const override { return std::max(0, m_document->numPages()); }

    QSizeF pageSize(int index) const override
    {
        const std::unique_ptr<Poppler::Page> page = pageAt(index);
        return page ? page->pageSizeF() : QSizeF();
    }

    QImage render(int index, double dpi) const override
    {
        const std::unique_ptr<Poppler::Page> page = pageAt(index);
        return page ? page->renderToImage(dpi, dpi) : QImage();
    }

private:
    std::unique_ptr<Poppler::Page> pageAt(int index) const
    {
        if (index < 0 || index >= pageCount()) return nullptr;
        return m_document->page(index);
    }

    std::unique_ptr<Poppler::Document> m_document;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PdfPages* tovrane_open_pdf_pages(const QString& path)
{
    // The library's messages about malformed documents would go to standard error.
    static std::once_flag silenced;
    std::call_once(silenced, [] { Poppler::setDebugErrorFunction(ignorePopplerMessage, QVariant()); });
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked()) return nullptr;
    return new PopplerPdfPages(std::move(document));
}
