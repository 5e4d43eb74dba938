#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>

// The pages of one PDF document, drawn by the PDF library. The library lives in a module of the
// program's own (libtovrane_pdf_pages.so), loaded the first time a document is opened, so that a
// process that never draws a page never maps it. One document is used by one thread at a time.
class PdfPages {
public:
    // The module's file name and the entry point it exports (`PdfPages::Opener`).
    static constexpr const char* moduleFileName = "libtovrane_pdf_pages.so";
    static constexpr const char* openerSymbol = "tovrane_open_pdf_pages";
    using Opener = PdfPages* (*)(const QString& path);

    // The document at `path`; none when it cannot be read, is locked by a password, or the module
    // cannot be loaded (logged once per process).
    static std::unique_ptr<PdfPages> open(const QString& path);

    virtual ~PdfPages() = default;
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    virtual int pageCount() const = 0;
    // The size of page `index` in points (1/72 inch); empty for a page that cannot be read.
    virtual QSizeF pageSize(int index) const = 0;
    // Page `index` drawn on white paper, antialiased, at `dpi` pixels per inch; null when it
    // cannot be drawn.
    virtual QImage render(int index, double dpi) const = 0;

protected:
    PdfPages() = default;
};
