#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The text recognition engine (Tesseract) and the PDF text reader (Poppler's C++ interface). They
// live in a module of the program's own (libtovrane_text_engines.so), loaded on first use: in the
// bundle only the worker processes read documents, so the program itself never maps them. Every
// call may come from any thread; each thread keeps its own loaded recognition engine.
class TextEngines {
public:
    // The module's file name and the entry point it exports (`TextEngines::Entry`).
    static constexpr const char* moduleFileName = "libtovrane_text_engines.so";
    static constexpr const char* entrySymbol = "tovrane_text_engines";
    using Entry = TextEngines* (*)();

    // The engines, loaded on first use; null when the module cannot be loaded (logged once per
    // process, with the reason in `error` on every call).
    static TextEngines* shared(QString* error = nullptr);

    enum class Failure { none, languageData, recognition };

    // A rectangle in image pixels, top-left origin.
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Box&) const = default;
    };
    // A recognised line rebuilt from its symbols, with a space between words.
    struct SymbolLine {
        QString text;
        std::vector<std::optional<Box>> unitBoxes;  // one per UTF-16 unit of `text`
        Box lineBox;
    };

    virtual ~TextEngines() = default;
    TextEngines(const TextEngines&) = delete;
    TextEngines& operator=(const TextEngines&) = delete;

    // The text lines of `image` (8-bit RGB) in reading order, as the engine gives them, read in
    // simplified and traditional Chinese and English with dictionaries. `threads` bounds the
    // engine's parallel parts; `dpi` is the resolution it assumes.
    virtual Failure recognizeLines(const QImage& rgb, int dpi, int threads, QStringList& lines) = 0;
    // The lines of `image` (8-bit RGB) symbol by symbol, read in English without dictionaries
    // (quick, for contacts in captures), on one thread.
    virtual Failure recognizeSymbols(const QImage& rgb, int dpi, std::vector<SymbolLine>& lines) = 0;
    // Calls `page` with the text of each of the first `maxPages` pages of the PDF file at `path`
    // (a name the library opens; the trailing form feeds removed) until it answers false. False
    // when the document cannot be read or is locked by a password.
    virtual bool pdfPageTexts(const std::string& path, int maxPages, const std::function<bool(QString)>& page) = 0;

protected:
    TextEngines() = default;
};
